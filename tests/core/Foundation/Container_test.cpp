/*
 * Checks the rules by which the service container finds, builds and keeps objects. A resolve
 * returns what is already held for the type; otherwise it builds from a factory, a registered type
 * or the class itself and keeps the outcome, even an empty one. The small types at the top each
 * stand for one case: counted construction, a rival implementation, a constructor that resolves a
 * dependency, a class without registration and a cycle. Identity of the returned pointers is the
 * main evidence that an object is shared.
 */
#include "core/Foundation/Container.hpp"
#include "core/Foundation/Services.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Tavrin::Verdane;
using Contracts::Container::IContainer;
using Foundation::Container;

namespace {

struct IGreeter {
    virtual ~IGreeter() = default;
    virtual int id() const = 0;
};

// Shared by the whole process and atomic, since the thread test may construct from several
// threads. The fixture resets it before each test.
std::atomic<int> g_built{0};

struct GreeterA : IGreeter {
    GreeterA() { ++g_built; }
    int id() const override { return 1; }
};
struct GreeterB : IGreeter {
    int id() const override { return 2; }
};

// Wired through its constructor: takes what it needs from the container.
struct Consumer {
    // Resolves while the consumer itself is being built, so the container has to allow a nested
    // resolve on the same thread.
    explicit Consumer(IContainer& c) : greeter(c.resolve<IGreeter>()) {}
    std::shared_ptr<IGreeter> greeter;
};

struct Plain {
    int value = 7;
};

struct ICycle {
    virtual ~ICycle() = default;
};
struct Cycle : ICycle {
    // Asks for the very interface this object is being built for, which closes the cycle.
    explicit Cycle(IContainer& c) : self(c.resolve<ICycle>()) {}
    std::shared_ptr<ICycle> self;
};

class Containers : public ::testing::Test {
protected:
    void SetUp() override { g_built = 0; }
    Container c;
};

} // namespace

TEST_F(Containers, ARegisteredTypeIsBuiltOnceOnFirstResolve) {
    c.register_type<IGreeter, GreeterA>();
    EXPECT_TRUE(c.has<IGreeter>());
    // Registration alone constructs nothing.
    EXPECT_EQ(g_built, 0);
    auto first = c.resolve<IGreeter>();
    auto second = c.resolve<IGreeter>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(g_built, 1);
    // With both outside references gone, a container that held the object weakly would have to
    // build a second one, and the count would rise to 2.
    first.reset();
    second.reset();
    EXPECT_EQ(c.resolve<IGreeter>()->id(), 1); // the container keeps it
    EXPECT_EQ(g_built, 1);
}

TEST_F(Containers, AnUnregisteredInterfaceResolvesToNothing) {
    EXPECT_EQ(c.resolve<IGreeter>(), nullptr);
    EXPECT_FALSE(c.has<IGreeter>());
}

TEST_F(Containers, AnUnregisteredClassIsBuiltAndKeptUnderItsOwnType) {
    // Nothing is known about the class until the first resolve builds it; after that it counts as
    // present.
    EXPECT_FALSE(c.has<Plain>());
    auto p = c.resolve<Plain>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value, 7);
    EXPECT_EQ(c.resolve<Plain>(), p);
    EXPECT_TRUE(c.has<Plain>());
}

TEST_F(Containers, TheFirstResolvedObjectStaysWhateverIsRegisteredLater) {
    c.register_type<IGreeter, GreeterA>();
    auto a = c.resolve<IGreeter>();
    // Neither a new type nor a factory replaces an object that has already been handed out, so
    // holders and later callers keep sharing one.
    c.register_type<IGreeter, GreeterB>();
    c.register_factory<IGreeter>([](IContainer&) { return std::make_shared<GreeterB>(); });
    EXPECT_EQ(c.resolve<IGreeter>(), a);
    // Before a resolve, the later registration wins.
    Container fresh;
    fresh.register_type<IGreeter, GreeterA>();
    fresh.register_type<IGreeter, GreeterB>();
    EXPECT_EQ(fresh.resolve<IGreeter>()->id(), 2);
}

TEST_F(Containers, AFactoryRunsOnceAndAnEmptyResultIsKept) {
    int calls = 0;
    // The return type is explicit because a bare nullptr would not be deduced as a shared pointer.
    c.register_factory<IGreeter>([&](IContainer&) -> std::shared_ptr<IGreeter> {
        ++calls;
        return nullptr;
    });
    EXPECT_EQ(c.resolve<IGreeter>(), nullptr);
    EXPECT_EQ(c.resolve<IGreeter>(), nullptr);
    // The null is remembered as the result. Without that, the second resolve would run the factory
    // again and the count would be 2.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(c.has<IGreeter>());
}

TEST_F(Containers, FactoriesComeBeforeRegisteredTypes) {
    c.register_type<IGreeter, GreeterA>();
    c.register_factory<IGreeter>([](IContainer&) { return std::make_shared<GreeterB>(); });
    EXPECT_EQ(c.resolve<IGreeter>()->id(), 2);
}

TEST_F(Containers, AnInstanceIsReturnedAsRegistered) {
    auto b = std::make_shared<GreeterB>();
    c.register_instance<IGreeter>(b);
    EXPECT_EQ(c.resolve<IGreeter>(), b);
    c.register_instance<IGreeter>(std::shared_ptr<GreeterB>()); // failed precondition: nothing stored
    EXPECT_EQ(c.resolve<IGreeter>(), b);
    // A new container shows that the rejected null leaves no entry at all, in contrast to a null
    // returned by a factory.
    Container empty;
    empty.register_instance<IGreeter>(std::shared_ptr<GreeterB>());
    EXPECT_FALSE(empty.has<IGreeter>());
}

TEST_F(Containers, ConstructorsReceiveTheServicesTheyResolve) {
    c.register_type<IGreeter, GreeterB>();
    auto consumer = c.resolve<Consumer>();
    ASSERT_NE(consumer, nullptr);
    EXPECT_EQ(consumer->greeter, c.resolve<IGreeter>());
}

TEST_F(Containers, ADependencyCycleBuildsNothingForTheInnerRequest) {
    c.register_type<ICycle, Cycle>();
    auto outer = std::dynamic_pointer_cast<Cycle>(c.resolve<ICycle>());
    ASSERT_NE(outer, nullptr);
    // The outer resolve starts building, its constructor requests the same interface, and that
    // inner request yields null instead of recursing without end. The outer object is still
    // completed and kept, as the next check shows.
    EXPECT_EQ(outer->self, nullptr);
    EXPECT_EQ(c.resolve<ICycle>(), outer);
}

TEST_F(Containers, ThreadsResolvingAtOnceShareOneObject) {
    c.register_type<IGreeter, GreeterA>();
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates under them.
    std::vector<std::shared_ptr<IGreeter>> got(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = c.resolve<IGreeter>(); });
    for (auto& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g, got[0]);
    // Equal pointers alone would not reveal an extra object that was built and thrown away; the
    // count does.
    EXPECT_EQ(g_built, 1);
}

TEST(Services, TheProcessContainerIsOne) {
    EXPECT_EQ(&Foundation::Services::get_singleton(), &Foundation::Services::get_singleton());
}
