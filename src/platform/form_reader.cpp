/*
 * Turns a key-file form description into live components with GLib's key-file parser. The first
 * group is the form itself and must name its class; every later group makes a component through
 * the kind table, gives it a parent and then applies its keys in file order, each as a property
 * or, for keys starting with "On", as an event bound by handler name. Any unknown kind, parent,
 * property or handler, or a handler of the wrong kind, raises EFormError. ListItemsOf reads a
 * single component's Items key without making anything.
 */
#include "platform/form_reader.h"

#include "platform/extctrls.h"
#include "platform/forms.h"
#include "platform/stdctrls.h"
#include "platform/timer.h"

#include <glib.h>

#include <functional>
#include <memory>
#include <string_view>

namespace {

// Frees what GLib hands out.
struct KeyFile {
    // The key file is made with the holder and freed when it goes out of scope, so a throw partway
    // through reading does not leak it.
    GKeyFile* file = g_key_file_new();
    ~KeyFile() { g_key_file_free(file); }
};
struct StringList {
    // A null-terminated array of strings from GLib; g_strfreev frees every string and the array
    // itself.
    char** items;
    ~StringList() { g_strfreev(items); }
};

using Factory = std::function<TComponent&(TForm&)>;

// Each factory makes a T that the form creates and owns, and returns it as a plain component.
template <class T> Factory Make() {
    return [](TForm& form) -> TComponent& { return form.CreateComponent<T>(); };
}

// The table is built once, on the first call, and searched in order by exact name; a kind not in
// it gives null, which the reader reports as an unknown kind.
const std::pair<std::string_view, Factory>* FindKind(std::string_view kind) {
    static const std::pair<std::string_view, Factory> kinds[] = {
        {"TLabel", Make<TLabel>()},   {"TEdit", Make<TEdit>()},   {"TComboBox", Make<TComboBox>()},
        {"TButton", Make<TButton>()}, {"TPanel", Make<TPanel>()}, {"TPaintBox", Make<TPaintBox>()},
        {"TTimer", Make<TTimer>()},
    };
    for (const auto& entry : kinds)
        if (entry.first == kind)
            return &entry;
    return nullptr;
}

// Only the name is matched and the first method with that name wins; whether its kind fits the
// event is for the caller to check.
const TPublishedMethod& FindHandler(const TForm& form, const std::string& name,
                                    std::string_view event, std::string_view component) {
    for (const TPublishedMethod& method : form.PublishedMethods())
        if (method.Name == name)
            return method;
    throw EFormError("Unknown handler \"" + name + "\" for " + std::string(event) + " of " +
                     std::string(component) + " in " + std::string(form.ClassName()));
}

// "OnClick" counts as an event, while "On" alone does not and goes to SetProperty instead.
bool IsEvent(std::string_view key) { return key.size() > 2 && key.substr(0, 2) == "On"; }

// A missing group or key gives an empty string, so an absent Parent reads the same as an empty
// one.
std::string Value(GKeyFile* file, const char* group, const char* key) {
    char* raw = g_key_file_get_string(file, group, key, nullptr);
    std::string value = raw ? raw : "";
    g_free(raw);
    return value;
}

// Timers are not controls, so their three keys are handled here. Enabled is on only for exactly
// "true"; "True" or "1" turns it off.
void ApplyTimer(TForm& form, TTimer& timer, std::string_view key, const std::string& value) {
    if (key == "Interval")
        timer.SetInterval(uint32_t(ParseInteger(key, value)));
    else if (key == "Enabled")
        timer.SetEnabled(value == "true");
    else if (key == "OnTimer") {
        const TPublishedMethod& method = FindHandler(form, value, key, timer.Name());
        if (method.Kind != TPublishedMethod::TKind::Notify)
            throw EFormError("Handler " + value + " does not fit OnTimer of " + timer.Name());
        timer.SetOnTimer(method.AsNotify(form));
    } else
        throw EFormError("Unknown property " + std::string(key) + " of " + timer.Name() +
                         " (TTimer)");
}

// BindEvent returns false when the handler does not fit the event, and SetProperty returns false
// for a key it does not know; both become errors naming the control and its kind.
void ApplyControl(TForm& form, TControl& control, std::string_view kind, std::string_view key,
                  const std::string& value) {
    if (IsEvent(key)) {
        const TPublishedMethod& method = FindHandler(form, value, key, control.Name());
        if (!control.BindEvent(key, method, form))
            throw EFormError("Handler " + value + " does not fit " + std::string(key) + " of " +
                             control.Name() + " (" + std::string(kind) + ")");
        return;
    }
    if (!control.SetProperty(key, value))
        throw EFormError("Unknown property " + std::string(key) + " of " + control.Name() + " (" +
                         std::string(kind) + ")");
}

} // namespace

void ReadFormDescription(TForm& form, const std::string& description) {
    KeyFile keys;
    GError* error = nullptr;
    if (!g_key_file_load_from_data(keys.file, description.data(), description.size(),
                                   G_KEY_FILE_NONE, &error)) {
        // GLib may fail without filling in an error, in which case the message falls back to
        // "unreadable".
        std::string message = error ? error->message : "unreadable";
        g_clear_error(&error);
        throw EFormError("The description of " + std::string(form.ClassName()) +
                         " cannot be read: " + message);
    }
    // Groups come back in file order, so the form's own group has to be the first one.
    StringList groups{g_key_file_get_groups(keys.file, nullptr)};
    bool first = true;
    for (char** group = groups.items; *group; ++group) {
        const std::string name = *group;
        const std::string kind = Value(keys.file, *group, "Kind");
        TComponent* component = nullptr;
        if (first) {
            if (kind != form.ClassName())
                throw EFormError("The description of " + std::string(form.ClassName()) +
                                 " describes a " + kind);
            form.SetName(name);
            component = &form;
        } else {
            // FindComponent sees only the components made so far, so a name used twice is caught
            // when its second group is reached.
            if (form.FindComponent(name))
                throw EFormError("Component " + name + " is described twice");
            const auto* factory = FindKind(kind);
            if (!factory)
                throw EFormError("Unknown component kind \"" + kind + "\" of " + name);
            component = &factory->second(form);
            component->SetName(name);
        }
        first = false;

        // The form is a control too, but it has no parent to set; any other control defaults to
        // the form as its parent.
        auto* control = dynamic_cast<TControl*>(component);
        if (control && control != &form) {
            const std::string parentName = Value(keys.file, *group, "Parent");
            TControl* parent = &form;
            if (!parentName.empty()) {
                // A parent must be a control already made by an earlier group. A parent described
                // later, or a timer, gives null here and so an error.
                parent = dynamic_cast<TControl*>(form.FindComponent(parentName));
                if (!parent)
                    throw EFormError("Unknown parent \"" + parentName + "\" of " + name);
            }
            control->SetParent(parent);
        }

        // Kind and Parent were used above. The other keys are applied in file order, so a later
        // key sees the effects of the earlier ones.
        StringList keyList{g_key_file_get_keys(keys.file, *group, nullptr, nullptr)};
        for (char** key = keyList.items; *key; ++key) {
            const std::string_view property = *key;
            if (property == "Kind" || property == "Parent")
                continue;
            const std::string value = Value(keys.file, *group, *key);
            // A component that is neither a control nor a timer has its keys passed over.
            if (control)
                ApplyControl(form, *control, kind, property, value);
            else if (auto* timer = dynamic_cast<TTimer*>(component))
                ApplyTimer(form, *timer, property, value);
        }
    }
    // Still first only when the file had no groups at all.
    if (first)
        throw EFormError("The description of " + std::string(form.ClassName()) + " is empty");
}

// A missing resource raises EResNotFound from FormDescriptionOf. A description that cannot be read
// and a component without an Items key both give the same EFormError.
std::vector<std::string> ListItemsOf(const std::string& className, const std::string& component) {
    const std::string description = FormDescriptionOf(className);
    KeyFile keys;
    if (!g_key_file_load_from_data(keys.file, description.data(), description.size(),
                                   G_KEY_FILE_NONE, nullptr) ||
        !g_key_file_has_key(keys.file, component.c_str(), "Items", nullptr))
        throw EFormError("The description of " + className + " gives " + component + " no list");
    return ParseList(Value(keys.file, component.c_str(), "Items"));
}
