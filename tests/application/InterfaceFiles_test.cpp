// What every interface file of the bundle must hold to, read as the toolkit reads it.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The interface files under `folder` of the bundle, folders below included.
std::vector<std::string> interface_files(const std::string& folder = "/app/ui/") {
    std::vector<std::string> out;
    char** names = g_resources_enumerate_children(folder.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    for (char** n = names; n && *n; ++n) {
        const std::string path = folder + *n;
        if (path.back() == '/') {
            const auto below = interface_files(path);
            out.insert(out.end(), below.begin(), below.end());
        } else if (path.size() > 3 && path.compare(path.size() - 3, 3, ".ui") == 0) {
            out.push_back(path);
        }
    }
    g_strfreev(names);
    return out;
}

std::string attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
}

bool named(xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The button's own label (not its accessible one) and whether its own style holds `style_class`.
std::string label_of(xmlNode* button) {
    for (xmlNode* c = button->children; c; c = c->next) {
        if (!named(c, "property") || attribute(c, "name") != "label") continue;
        xmlChar* text = xmlNodeGetContent(c);
        std::string out = text ? reinterpret_cast<const char*>(text) : "";
        xmlFree(text);
        return out;
    }
    return {};
}

bool styled(xmlNode* object, const std::string& style_class) {
    for (xmlNode* c = object->children; c; c = c->next) {
        if (!named(c, "style")) continue;
        for (xmlNode* k = c->children; k; k = k->next)
            if (named(k, "class") && attribute(k, "name") == style_class) return true;
    }
    return false;
}

// Each button below `node` that dismisses a window and is styled destructive, as "file: id".
void destructive_dismissals(xmlNode* node, const std::string& file, std::vector<std::string>& out) {
    static const std::set<std::string> dismissing{"Cancel", "_Cancel", "Close", "_Close"};
    for (xmlNode* c = node; c; c = c->next) {
        if (named(c, "object") && attribute(c, "class") == "GtkButton" && dismissing.count(label_of(c)) &&
            styled(c, "destructive-action"))
            out.push_back(file + ": " + attribute(c, "id"));
        if (c->children) destructive_dismissals(c->children, file, out);
    }
}

} // namespace

// Cancel and Close only leave: the HIG keeps the red of a destructive action for what loses data.
TEST(InterfaceFiles, NoCancelOrCloseButtonIsStyledDestructive) {
    const auto files = interface_files();
    ASSERT_GT(files.size(), 50u) << "the bundle's folders are walked";
    std::vector<std::string> found;
    for (const auto& path : files) {
        GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        ASSERT_TRUE(bytes) << path;
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        xmlDoc* doc = xmlReadMemory(data, static_cast<int>(size), path.c_str(), nullptr, XML_PARSE_NONET);
        g_bytes_unref(bytes);
        ASSERT_TRUE(doc) << path;
        destructive_dismissals(xmlDocGetRootElement(doc), path, found);
        xmlFreeDoc(doc);
    }
    EXPECT_EQ(found, std::vector<std::string>{});
}
