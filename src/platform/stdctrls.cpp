#include "platform/stdctrls.h"

#include "platform/gtk_support.h"
#include "platform/published.h"

#include <gdk/gdkkeysyms.h>

#include <vector>

namespace {

void OnComboChanged(GtkComboBox*, gpointer self) { TComboBox::Changed(self); }
void OnComboStyleSet(GtkWidget*, GtkStyle*, gpointer self) { TComboBox::Restyled(self); }
void OnButtonClicked(GtkButton*, gpointer self) { TButton::Clicked(self); }

// Finds the drop-down button inside a combo box; it takes the pointer over the arrow.
void CollectButton(GtkWidget* widget, gpointer found) {
    if (GTK_IS_TOGGLE_BUTTON(widget))
        *static_cast<GtkWidget**>(found) = widget;
}

GtkWidget* ArrowButton(GtkWidget* combo) {
    GtkWidget* button = nullptr;
    gtk_container_forall(GTK_CONTAINER(combo), CollectButton, &button);
    return button;
}

// A list is one stop of the keyboard: the text field takes the focus, the arrow only the
// pointer. The toolkit makes the arrow anew when the theme changes.
void KeepArrowOutOfFocus(GtkWidget* combo, GtkStyle* = nullptr, gpointer = nullptr) {
    if (GtkWidget* button = ArrowButton(combo))
        gtk_widget_set_can_focus(button, FALSE);
}

// F4 in the text field opens the list, as Alt+Down does.
gboolean OnEntryKeyPress(GtkWidget*, GdkEventKey* event, gpointer combo) {
    constexpr guint kModifiers = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK;
    if (event->keyval != GDK_F4 || (event->state & kModifiers) != 0)
        return FALSE;
    gtk_combo_box_popup(GTK_COMBO_BOX(combo));
    return TRUE;
}

} // namespace

// --- TLabel

TLabel::TLabel(TComponent* owner) : TControl(owner, gtk_label_new("")) {
    m_autoSize = true;
    gtk_misc_set_alignment(GTK_MISC(Widget()), 0, 0);
    gtk_label_set_line_wrap(GTK_LABEL(Widget()), FALSE);
}

std::string TLabel::Caption() const { return gtk_label_get_text(GTK_LABEL(Widget())); }

void TLabel::SetCaption(const std::string& caption) {
    gtk_label_set_text(GTK_LABEL(Widget()), caption.c_str());
}

bool TLabel::SetProperty(std::string_view key, const std::string& value) {
    if (key == "Caption")
        SetCaption(value);
    else if (key == "FocusControls")
        m_focusControls = ParseList(value);
    else
        return TControl::SetProperty(key, value);
    return true;
}

void TLabel::Loaded() {
    TControl::Loaded();
    AtkObject* label = gtk_widget_get_accessible(Widget());
    for (const std::string& name : m_focusControls) {
        auto* control = Owner() ? dynamic_cast<TControl*>(Owner()->FindComponent(name)) : nullptr;
        if (!control)
            throw EFormError("Unknown control \"" + name + "\" in FocusControls of " + Name());
        AtkObject* target = gtk_widget_get_accessible(control->Widget());
        atk_object_add_relationship(label, ATK_RELATION_LABEL_FOR, target);
        atk_object_add_relationship(target, ATK_RELATION_LABELLED_BY, label);
    }
}

// --- TEdit

TEdit::TEdit(TComponent* owner) : TControl(owner, gtk_entry_new()) {
    m_autoHeight = true;
    gtk_entry_set_width_chars(GTK_ENTRY(Widget()), 1);
}

std::string TEdit::Text() const { return gtk_entry_get_text(GTK_ENTRY(Widget())); }

void TEdit::SetText(const std::string& text) {
    gtk_entry_set_text(GTK_ENTRY(Widget()), text.c_str());
}

bool TEdit::SetProperty(std::string_view key, const std::string& value) {
    if (key == "Text") {
        SetText(value);
        return true;
    }
    return TControl::SetProperty(key, value);
}

// --- TComboBox

TComboBox::TComboBox(TComponent* owner) : TControl(owner, gtk_combo_box_text_new_with_entry()) {
    m_autoHeight = true;
    gtk_entry_set_width_chars(GTK_ENTRY(EntryWidget()), 1);
    g_signal_connect(Widget(), "changed", G_CALLBACK(OnComboChanged), this);
    KeepArrowOutOfFocus(Widget());
    g_signal_connect_after(Widget(), "style-set", G_CALLBACK(KeepArrowOutOfFocus), nullptr);
    g_signal_connect_after(Widget(), "style-set", G_CALLBACK(OnComboStyleSet), this);
    g_signal_connect(EntryWidget(), "key-press-event", G_CALLBACK(OnEntryKeyPress), Widget());
}

GtkWidget* TComboBox::EntryWidget() const { return gtk_bin_get_child(GTK_BIN(Widget())); }

std::vector<GtkWidget*> TComboBox::EnterWidgets() const {
    // The combo box has no window of its own: the pointer enters its entry or its arrow.
    GtkWidget* button = ArrowButton(Widget());
    std::vector<GtkWidget*> widgets{EntryWidget()};
    if (button)
        widgets.push_back(button);
    return widgets;
}

std::vector<AtkObject*> TComboBox::AccessibleObjects() const {
    std::vector<AtkObject*> objects{gtk_widget_get_accessible(Widget()),
                                    gtk_widget_get_accessible(EntryWidget())};
    if (AtkObject* popup = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(Widget())))
        objects.push_back(popup);
    return objects;
}

void TComboBox::Restyled(void* self) noexcept {
    static_cast<TComboBox*>(self)->ApplyAccessibility();
}

namespace {
// Lists changed by the input event being dispatched, in the order of their first change.
std::vector<TComboBox*>& ChangedByTheEvent() {
    static std::vector<TComboBox*> lists;
    return lists;
}
} // namespace

void TComboBox::Changed(void* self) noexcept {
    auto* combo = static_cast<TComboBox*>(self);
    combo->m_itemIndex = gtk_combo_box_get_active(GTK_COMBO_BOX(combo->Widget()));
    if (combo->m_codeChanging > 0 || combo->m_changePending)
        return;
    // The toolkit reports one edit that replaces a selection (typing over it, pasting) as
    // a deletion and then an insertion, both inside the dispatch of the input; the user
    // made one change, so the handler runs once, with the final text, when that dispatch
    // ends: still inside the same wait of the loop.
    combo->m_changePending = true;
    if (InEventDispatch()) {
        ChangedByTheEvent().push_back(combo);
        return;
    }
    combo->m_changeSource = g_idle_add_full(G_PRIORITY_HIGH, FireChange, combo, nullptr);
}

int TComboBox::FireChange(void* self) noexcept {
    auto* combo = static_cast<TComboBox*>(self);
    combo->m_changeSource = 0;
    combo->m_changePending = false;
    if (combo->OnChange)
        Deliver(combo, [&] { combo->OnChange(combo); });
    return G_SOURCE_REMOVE;
}

void TComboBox::DeliverChangesOfTheEvent() noexcept {
    std::vector<TComboBox*>& lists = ChangedByTheEvent();
    // A handler may change or release lists, or run a nested loop that delivers more.
    while (!lists.empty()) {
        TComboBox* combo = lists.front();
        lists.erase(lists.begin());
        if (combo->m_changeSource)
            continue; // changed again outside the event; its own source runs it
        FireChange(combo);
    }
}

void TComboBox::UserPick(int index) {
    const TInputEventScope pick;
    gtk_combo_box_set_active(GTK_COMBO_BOX(Widget()), index);
}

void TComboBox::UserEdit(const std::string& text) {
    if (text == Text())
        return;
    const TInputEventScope paste;
    gtk_entry_set_text(GTK_ENTRY(EntryWidget()), text.c_str());
}

TComboBox::~TComboBox() {
    if (m_changeSource)
        g_source_remove(m_changeSource);
    std::erase(ChangedByTheEvent(), this);
}

void TComboBox::SetItems(std::vector<std::string> items) {
    ++m_codeChanging;
    const std::string text = Text();
    GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(Widget());
    for (size_t i = m_items.size(); i > 0; --i)
        gtk_combo_box_text_remove(combo, gint(i - 1));
    m_items = std::move(items);
    for (const std::string& item : m_items)
        gtk_combo_box_text_append_text(combo, item.c_str());
    gtk_entry_set_text(GTK_ENTRY(EntryWidget()), text.c_str());
    --m_codeChanging;
}

// Kept from the toolkit's change notifications: asking the toolkit allocates, and the
// handlers ask on every frame.
int TComboBox::ItemIndex() const { return m_itemIndex; }

void TComboBox::SetItemIndex(int index) {
    ++m_codeChanging;
    gtk_combo_box_set_active(GTK_COMBO_BOX(Widget()), index);
    --m_codeChanging;
}

std::string TComboBox::Text() const { return gtk_entry_get_text(GTK_ENTRY(EntryWidget())); }

void TComboBox::SetText(const std::string& text) {
    ++m_codeChanging;
    int match = -1;
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i] == text) {
            match = int(i);
            break;
        }
    if (match >= 0)
        gtk_combo_box_set_active(GTK_COMBO_BOX(Widget()), match);
    else
        gtk_entry_set_text(GTK_ENTRY(EntryWidget()), text.c_str());
    --m_codeChanging;
}

bool TComboBox::SetProperty(std::string_view key, const std::string& value) {
    if (key == "Items")
        SetItems(ParseList(value));
    else if (key == "ItemIndex")
        SetItemIndex(ParseInteger(key, value));
    else if (key == "Text")
        SetText(value);
    else
        return TControl::SetProperty(key, value);
    return true;
}

bool TComboBox::BindEvent(std::string_view event, const TPublishedMethod& method, TForm& form) {
    if (event == "OnChange" && method.Kind == TPublishedMethod::TKind::Notify) {
        OnChange = method.AsNotify(form);
        return true;
    }
    return TControl::BindEvent(event, method, form);
}

// --- TButton

TButton::TButton(TComponent* owner) : TControl(owner, gtk_button_new_with_label("")) {
    g_signal_connect(Widget(), "clicked", G_CALLBACK(OnButtonClicked), this);
}

std::string TButton::Caption() const { return gtk_button_get_label(GTK_BUTTON(Widget())); }

void TButton::SetCaption(const std::string& caption) {
    gtk_button_set_label(GTK_BUTTON(Widget()), caption.c_str());
}

void TButton::Clicked(void* self) noexcept {
    auto* button = static_cast<TButton*>(self);
    if (button->OnClick)
        Deliver(button, [&] { button->OnClick(button); });
}

bool TButton::SetProperty(std::string_view key, const std::string& value) {
    if (key == "Caption") {
        SetCaption(value);
        return true;
    }
    return TControl::SetProperty(key, value);
}

bool TButton::BindEvent(std::string_view event, const TPublishedMethod& method, TForm& form) {
    if (event == "OnClick" && method.Kind == TPublishedMethod::TKind::Notify) {
        OnClick = method.AsNotify(form);
        return true;
    }
    return TControl::BindEvent(event, method, form);
}
