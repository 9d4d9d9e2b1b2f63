#pragma once

#include "Providers/Contract/PropertyObject.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace Tavrin::Providers::Contract {

// The outcome of a statement: a table model, a row count or an error.
class IResult {
public:
    virtual ~IResult() = default;
};

using IResultPtr = std::shared_ptr<IResult>;

// A count of rows as a result.
class ScalarResult : public IResult, public Tavrin::PropertyObject {
public:
    explicit ScalarResult(std::int32_t rows = 0) : rows_(rows) {}
    static std::shared_ptr<ScalarResult> create(std::int32_t rows) { return std::make_shared<ScalarResult>(rows); }

    std::int32_t get_rows() const { return rows_; }
    void set_rows(std::int32_t v) { update(rows_, v, "rows"); }

    const PropertyTable& property_table() const override;

private:
    std::int32_t rows_;
};

// A failed statement as a result: an error code and its message.
class InvalidResult : public IResult, public Tavrin::PropertyObject {
public:
    InvalidResult(std::string code, std::string message) : code_(std::move(code)), message_(std::move(message)) {}
    static std::shared_ptr<InvalidResult> create(std::string code, std::string message) {
        return std::make_shared<InvalidResult>(std::move(code), std::move(message));
    }

    const std::string& get_code() const { return code_; }
    void set_code(const std::string& v) { update(code_, v, "code"); }
    const std::string& get_message() const { return message_; }
    void set_message(const std::string& v) { update(message_, v, "message"); }

    const PropertyTable& property_table() const override;

private:
    std::string code_;
    std::string message_;
};

} // namespace Tavrin::Providers::Contract
