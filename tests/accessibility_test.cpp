// The window for a screen reader: each control's role, name, description and caption as
// the toolkit's accessibility module (gail) gives them, and the same window seen from
// another process through the AT-SPI bus, as a screen reader finds it.
#include <gtest/gtest.h>

#include "platform/form_reader.h"
#include "support/child_process.h"
#include "support/gui_test.h"
#include "support/playground_fixture.h"

#include <atk/atk.h>
#include <atspi/atspi.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns null C strings from the accessibility calls into empty strings, so comparisons and string
// building never touch a null pointer.
std::string Text(const char* text) { return text ? text : ""; }

// --- In this process, through ATK

// Loads gail as a desktop's settings do, before the window is built.
TPlayground& WindowWithGail() {
    // The module is requested once per process and the result is cached. Gail counts as loaded
    // when ATK then reports the toolkit name as "GAIL".
    static const bool loaded = [] {
        g_object_set(gtk_settings_get_default(), "gtk-modules", "gail", nullptr);
        return Text(atk_get_toolkit_name()) == "GAIL";
    }();
    // A failed load is reported but the window is still returned, so each test then fails on its
    // own checks.
    EXPECT_TRUE(loaded) << "the toolkit's accessibility module gail did not load (libgail-common)";
    return ShownPlayground();
}

AtkObject* AccessibleOf(const TControl& control) {
    return gtk_widget_get_accessible(control.Widget());
}

// Returns the objects that this relation type points to, or none when there is no such relation.
// The relation set is a new reference and is released here; the targets are not given an extra
// reference.
std::vector<AtkObject*> Targets(AtkObject* object, AtkRelationType type) {
    AtkRelationSet* set = atk_object_ref_relation_set(object);
    std::vector<AtkObject*> targets;
    if (AtkRelation* relation = atk_relation_set_get_relation_by_type(set, type)) {
        GPtrArray* array = atk_relation_get_target(relation);
        for (guint i = 0; i < array->len; ++i)
            targets.push_back(ATK_OBJECT(g_ptr_array_index(array, i)));
    }
    g_object_unref(set);
    return targets;
}

struct Face {
    const char* control;
    AtkRole role;
    const char* name;
    const char* caption; // the label that labels it, or none
};

// Lists the expected face of each control. A read-out's caption is the label named in its entry. A
// label's expected LABEL_FOR targets are the entries whose caption names it, so OnMouseEnterLabel
// labels three read-outs.
const Face kFaces[] = {
    {"OnMouseMoveEdit", ATK_ROLE_TEXT, "Mouse moves", "OnMouseMoveLabel"},
    {"IdleEdit", ATK_ROLE_TEXT, "Load, percent", "OnMouseMoveLabel"},
    {"FrameCountEdit", ATK_ROLE_TEXT, "Frame clock ticks", "OnMouseEnterLabel"},
    {"OnPaintEdit", ATK_ROLE_TEXT, "Paint box paints", "OnMouseEnterLabel"},
    {"OnFormPaintEdit", ATK_ROLE_TEXT, "Window paints", "OnMouseEnterLabel"},
    {"FrameRateReport", ATK_ROLE_TEXT, "Paint rate, Hz", "OnMouseLeaveLabel"},
    {"UpdateMode", ATK_ROLE_COMBO_BOX, "Update mode", nullptr},
    {"FrameRateSelector", ATK_ROLE_COMBO_BOX, "Frame rate", nullptr},
    {"DisplayMode", ATK_ROLE_COMBO_BOX, "Display mode", nullptr},
    {"WidgetMode", ATK_ROLE_COMBO_BOX, "Display policy", nullptr},
    {"OnMouseMoveLabel", ATK_ROLE_LABEL, "Move, Load", nullptr},
    {"OnMouseEnterLabel", ATK_ROLE_LABEL, "Frame, Paint", nullptr},
    {"OnMouseLeaveLabel", ATK_ROLE_LABEL, "Update Rate", nullptr},
    {"Reset", ATK_ROLE_PUSH_BUTTON, "Reset", nullptr},
    {"WavePanel", ATK_ROLE_PANEL, "", nullptr},
    {"Waveform", ATK_ROLE_IMAGE, "Waveform display", nullptr},
};

TEST(Accessibility, EachControlHasItsRoleNameDescriptionAndCaption) {
    TPlayground& w = WindowWithGail();
    // Maps each accessible object back to its control name, so relation targets print as names.
    // Any target outside the table shows as "(another object)".
    std::map<AtkObject*, std::string> controlOf;
    for (const Face& face : kFaces)
        controlOf[AccessibleOf(w.Find<TControl>(face.control))] = face.control;
    auto namesOf = [&](const std::vector<AtkObject*>& objects) {
        std::vector<std::string> names;
        for (AtkObject* object : objects)
            names.push_back(controlOf.count(object) ? controlOf[object] : "(another object)");
        return names;
    };

    for (const Face& face : kFaces) {
        SCOPED_TRACE(face.control);
        const TControl& control = w.Find<TControl>(face.control);
        AtkObject* object = AccessibleOf(control);
        EXPECT_EQ(atk_object_get_role(object), face.role)
            << atk_role_get_name(atk_object_get_role(object));
        EXPECT_EQ(Text(atk_object_get_name(object)), face.name);
        // Each control's accessible description must equal its hint text.
        EXPECT_EQ(Text(atk_object_get_description(object)), control.Hint());

        std::vector<std::string> caption, captioned;
        if (face.caption)
            caption.push_back(face.caption);
        // The expected LABEL_FOR list follows table order and is compared as an ordered vector.
        // For OnMouseMoveLabel it is OnMouseMoveEdit, then IdleEdit.
        for (const Face& other : kFaces)
            if (other.caption && other.caption == std::string(face.control))
                captioned.push_back(other.control);
        EXPECT_EQ(namesOf(Targets(object, ATK_RELATION_LABELLED_BY)), caption);
        EXPECT_EQ(namesOf(Targets(object, ATK_RELATION_LABEL_FOR)), captioned);

        if (face.role == ATK_ROLE_COMBO_BOX) {
            // Its popup and its text field, the list's children, carry its name; the text
            // field still holds the list's value.
            const int children = atk_object_get_n_accessible_children(object);
            EXPECT_EQ(children, 2);
            bool valueRead = false;
            // The loop walks whatever child count is found, so a wrong count still has each
            // child's name checked.
            for (int i = 0; i < children; ++i) {
                AtkObject* child = atk_object_ref_accessible_child(object, i);
                EXPECT_EQ(Text(atk_object_get_name(child)), face.name)
                    << atk_role_get_name(atk_object_get_role(child));
                if (ATK_IS_TEXT(child)) {
                    gchar* value = atk_text_get_text(ATK_TEXT(child), 0, -1);
                    EXPECT_EQ(Text(value), w.Find<TComboBox>(face.control).Text());
                    // valueRead comes from the last text child seen, and an empty value there
                    // fails the check after the loop.
                    valueRead = !Text(value).empty();
                    g_free(value);
                }
                g_object_unref(child);
            }
            EXPECT_TRUE(valueRead);
        }
    }
}

TEST(Accessibility, AListsPopupKeepsTheNameWhenTheThemeMakesItAnew) {
    TComboBox& list = *WindowWithGail().UpdateMode;
    GtkWidget* combo = list.Widget();
    auto popupName = [&] {
        AtkObject* popup = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(combo));
        return popup ? Text(atk_object_get_name(popup)) : "(no popup)";
    };
    // A theme that shows lists as a list view instead of a menu.
    gtk_rc_parse_string("style \"tamrix-as-list\" { GtkComboBox::appears-as-list = 1 }\n"
                        "widget \"*.tamrix-as-list\" style \"tamrix-as-list\"\n");
    // The widget's own name is kept, so the second pass restores the default style and the popup
    // must survive two theme changes.
    const std::string before = gtk_widget_get_name(combo);
    // Holds the popup from before any theme change, so the end of the test can show a new one was
    // made.
    AtkObject* menu = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(combo));
    for (const char* name : {"tamrix-as-list", before.c_str()}) {
        SCOPED_TRACE(name);
        gtk_widget_set_name(combo, name);
        // Reapplies the rc styles so that the style chosen by the new widget name takes effect at
        // once.
        gtk_widget_reset_rc_styles(combo);
        EXPECT_EQ(popupName(), "Update mode");
    }
    EXPECT_NE(gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(combo)), menu)
        << "the theme did not make the popup anew";
}

// --- The description's keys

class TProbe : public TForm {
public:
    using TForm::TForm;
    std::string_view ClassName() const override { return "TProbe"; }
};

// Each description holds one fault. Reading it, or the components' Loaded step, must raise
// EFormError with exactly that message; getting through without one is a failure.
TEST(Accessibility, UnknownKeysAndLinksStillStopTheReading) {
    struct Fault {
        const char* components;
        const char* message;
    };
    for (const Fault& fault : {
             Fault{"[Field]\nKind=TEdit\nAccessibleNames=Field\n",
                   "Unknown property AccessibleNames of Field (TEdit)"},
             Fault{"[Field]\nKind=TEdit\n[Caption]\nKind=TLabel\nFocusControl=Field\n",
                   "Unknown property FocusControl of Caption (TLabel)"},
             Fault{"[Caption]\nKind=TLabel\nFocusControls=Field;Nowhere\n[Field]\nKind=TEdit\n",
                   "Unknown control \"Nowhere\" in FocusControls of Caption"},
             Fault{"[Clock]\nKind=TTimer\nAccessibleName=Clock\n",
                   "Unknown property AccessibleName of Clock (TTimer)"},
         }) {
        SCOPED_TRACE(fault.components);
        TProbe probe(nullptr);
        try {
            // Every description begins with the probe form itself, of kind TProbe, so the fault
            // lies in the components added after it.
            ReadFormDescription(probe, std::string("[Probe]\nKind=TProbe\n") + fault.components);
            // Loaded is called on every component as well, so a fault raised there rather than
            // while reading also counts.
            for (const auto& component : probe.Components())
                component->Loaded();
            ADD_FAILURE() << "read without an error";
        } catch (const EFormError& error) {
            EXPECT_EQ(std::string(error.what()), fault.message);
        }
    }
}

// --- From another process, through the AT-SPI bus

struct Unref {
    // Releases the one reference that an AtspiObject owns.
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AtspiObject = std::unique_ptr<AtspiAccessible, Unref>;

// One accessible object as a screen reader reads it.
struct Node {
    int depth = 0;
    std::string role, name, captions, labels;
};

// Appends the object, then its subtree depth first, so its children follow it directly with depth
// one greater. captions collects the names of LABELLED_BY targets and labels those of LABEL_FOR
// targets, each quoted and joined by "; ". Two targets give "\"Mouse moves\"; \"Load, percent\"".
void Collect(AtspiAccessible* object, int depth, std::vector<Node>& tree) {
    Node node;
    node.depth = depth;
    gchar* role = atspi_accessible_get_role_name(object, nullptr);
    gchar* name = atspi_accessible_get_name(object, nullptr);
    node.role = Text(role);
    node.name = Text(name);
    g_free(role);
    g_free(name);
    if (GArray* relations = atspi_accessible_get_relation_set(object, nullptr)) {
        for (guint i = 0; i < relations->len; ++i) {
            AtspiRelation* relation = g_array_index(relations, AtspiRelation*, i);
            const AtspiRelationType type = atspi_relation_get_relation_type(relation);
            std::string* list = type == ATSPI_RELATION_LABELLED_BY ? &node.captions
                                : type == ATSPI_RELATION_LABEL_FOR ? &node.labels
                                                                   : nullptr;
            for (gint t = 0; list && t < atspi_relation_get_n_targets(relation); ++t) {
                AtspiObject target(atspi_relation_get_target(relation, t));
                gchar* targetName = atspi_accessible_get_name(target.get(), nullptr);
                *list += (list->empty() ? "\"" : "; \"") + Text(targetName) + "\"";
                g_free(targetName);
            }
            // Each relation in the array is a reference of its own and is released before the
            // array itself.
            g_object_unref(relation);
        }
        g_array_free(relations, TRUE);
    }
    tree.push_back(node);
    const gint children = atspi_accessible_get_child_count(object, nullptr);
    for (gint i = 0; i < children; ++i)
        if (AtspiObject child{atspi_accessible_get_child_at_index(object, i, nullptr)})
            Collect(child.get(), depth + 1, tree);
}

// The accessible tree of the application with that process id, empty while it is not
// on the bus.
std::vector<Node> TreeOfProcess(pid_t pid) {
    std::vector<Node> tree;
    AtspiObject desktop(atspi_get_desktop(0));
    // The cache is cleared so that each poll reads the bus afresh instead of an earlier view of
    // the tree.
    atspi_accessible_clear_cache(desktop.get());
    const gint count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (gint i = 0; i < count; ++i) {
        AtspiObject application(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (!application)
            continue;
        // Only the application with the child's process id is walked; other programs on the bus
        // are ignored.
        if (atspi_accessible_get_process_id(application.get(), nullptr) == guint(pid))
            Collect(application.get(), 0, tree);
    }
    return tree;
}

std::string Dump(const std::vector<Node>& tree) {
    std::ostringstream out;
    for (const Node& node : tree) {
        // Indents two spaces per level. A depth-2 text node prints as: four spaces, then text
        // "Mouse moves"  labelled by "Move, Load".
        out << std::string(size_t(node.depth) * 2, ' ') << node.role << " \"" << node.name << "\"";
        if (!node.captions.empty())
            out << "  labelled by " << node.captions;
        if (!node.labels.empty())
            out << "  label for " << node.labels;
        out << "\n";
    }
    return out.str();
}

struct Wanted {
    const char* name;
    const char* role;
    const char* caption; // the caption's text, quoted as in a dump, or empty
};

// Entries are matched by accessible name and role, as a screen reader finds them. caption must
// equal Node::captions exactly, so the four lists must carry no caption.
const Wanted kWanted[] = {
    {"Mouse moves", "text", "\"Move, Load\""},
    {"Load, percent", "text", "\"Move, Load\""},
    {"Frame clock ticks", "text", "\"Frame, Paint\""},
    {"Paint box paints", "text", "\"Frame, Paint\""},
    {"Window paints", "text", "\"Frame, Paint\""},
    {"Paint rate, Hz", "text", "\"Update Rate\""},
    {"Update mode", "combo box", ""},
    {"Frame rate", "combo box", ""},
    {"Display mode", "combo box", ""},
    {"Display policy", "combo box", ""},
};

// Returns the first node with both that name and that role, or null.
const Node* FindNode(const std::vector<Node>& tree, const Wanted& wanted) {
    for (const Node& node : tree)
        if (node.name == wanted.name && node.role == wanted.role)
            return &node;
    return nullptr;
}

TEST(AccessibilityBus, ReadOutsAndListsAreFoundByNameFromAnotherProcess) {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
        << "needs a session bus of its own: run under dbus-run-session";
    // The child inherits this environment minus any GTK_MODULES and NO_AT_BRIDGE settings. It then
    // loads gail and the AT-SPI bridge, so its window is exported on the bus.
    std::vector<std::string> environment = Environment([](const std::string& variable) {
        return variable.rfind("GTK_MODULES=", 0) != 0 && variable.rfind("NO_AT_BRIDGE=", 0) != 0;
    });
    environment.push_back("GTK_MODULES=gail:atk-bridge");
    Child program({TAMRIX_PROGRAM}, environment);

    // atspi_init returns 0 on first initialisation and 1 when already initialised; anything higher
    // is an error.
    ASSERT_LE(atspi_init(), 1);
    // Calls to a program slowed by a sanitizer or a loaded machine may take a while.
    constexpr int kCallTimeoutMs = 20000;
    atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs);
    std::vector<Node> tree;
    auto allFound = [&] {
        for (const Wanted& wanted : kWanted)
            if (!FindNode(tree, wanted))
                return false;
        return true;
    };
    // Polls every 200 ms for up to 60 s until every wanted node appears, since the child needs
    // time to start and register. The last tree read is kept either way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        tree = TreeOfProcess(program.pid);
        if (allFound())
            break;
        RunFor(200);
    }
    // The tree is printed whether or not polling succeeded, so a failure shows what the bus did
    // hold.
    std::cout << "The window as a screen reader finds it on the bus:\n" << Dump(tree);
    for (const Wanted& wanted : kWanted) {
        SCOPED_TRACE(wanted.name);
        const Node* node = FindNode(tree, wanted);
        // When a node is missing, the child's error output is attached to the failure message.
        ASSERT_NE(node, nullptr) << program.Errors();
        EXPECT_EQ(node->captions, wanted.caption);
    }
}

} // namespace
