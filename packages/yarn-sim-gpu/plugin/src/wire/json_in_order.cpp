#include "wire/json_in_order.h"

#include <string>
#include <utility>
#include <vector>

namespace tesk::yarn_sim {
namespace {

using Json = nlohmann::ordered_json;

// Builds the tree as nlohmann's own reader does, except that a member goes to the end of its
// object's list whatever its name, so repeats stay.
class InOrder final : public nlohmann::json_sax<Json> {
public:
    Json root;
    std::string error;

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool value) override { return put(Json(value)); }
    bool number_integer(number_integer_t value) override { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
    bool string(string_t& value) override { return put(Json(std::move(value))); }
    bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& name) override {
        m_key = std::move(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error = e.what();
        return false;
    }

private:
    // Adds the value to the open container (or makes it the root) and answers where it went.
    Json* add(Json value) {
        if (m_open.empty()) {
            root = std::move(value);
            return &root;
        }
        Json& container = *m_open.back();
        if (container.is_array()) {
            auto& elements = container.get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        // The list under the ordered map, which would replace a repeated name's value.
        auto& members = static_cast<Json::object_t::Container&>(container.get_ref<Json::object_t&>());
        members.emplace_back(std::move(m_key), std::move(value));
        return &members.back().second;
    }
    bool put(Json value) {
        add(std::move(value));
        return true;
    }
    // Only the innermost open container grows, so the pointers to the outer ones stay valid.
    bool open(Json container) {
        m_open.push_back(add(std::move(container)));
        return true;
    }
    bool close() {
        m_open.pop_back();
        return true;
    }

    std::vector<Json*> m_open;
    std::string m_key;
};

}  // namespace

Result<Json> parse_in_order(std::string_view text) {
    InOrder reader;
    if (!Json::sax_parse(text, &reader) || !reader.error.empty())
        return Error(ErrorKind::invalid_input, reader.error.empty() ? "the text is not JSON" : reader.error);
    return std::move(reader.root);
}

const Json* last_member(const Json& object, std::string_view name) {
    if (!object.is_object())
        return nullptr;
    const Json* found = nullptr;
    for (const auto& [member, value] : object.get_ref<const Json::object_t&>())
        if (member == name)
            found = &value;
    return found;
}

}  // namespace tesk::yarn_sim
