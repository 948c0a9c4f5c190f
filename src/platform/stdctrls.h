#pragma once
// Standard controls: label, single-line edit field, editable drop-down list, push button.
#include "platform/control.h"

#include <string>
#include <vector>

// Sized to its text and transparent: only the text is drawn on the parent's background.
// FocusControls names the controls it captions: to a screen reader the label is their
// label and they are labelled by it. The link changes neither focus nor drawing.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool SetProperty(std::string_view key, const std::string& value) override;
    // Links the captioned controls, which the description may make after the label.
    void Loaded() override;

private:
    std::vector<std::string> m_focusControls;
};

// Editable, single line, left-aligned, no length limit.
class TEdit : public TControl {
public:
    explicit TEdit(TComponent* owner);
    std::string Text() const;
    // Replaces the contents.
    void SetText(const std::string& text);
    bool CanFocus() const override { return true; }
    bool SetProperty(std::string_view key, const std::string& value) override;
};

// A text field with a drop-down part. ItemIndex is the selected entry, -1 when none is
// (as after the user typed). OnChange fires when the user picks an entry or edits the
// text, once per edit, at the end of the dispatch of the input that made it; never when
// code sets the index or the text.
class TComboBox : public TControl {
public:
    explicit TComboBox(TComponent* owner);
    ~TComboBox() override;
    const std::vector<std::string>& Items() const { return m_items; }
    void SetItems(std::vector<std::string> items);
    int ItemIndex() const;
    void SetItemIndex(int index);
    std::string Text() const;
    void SetText(const std::string& text);
    bool CanFocus() const override { return true; }
    // The list, its text field and its popup: each carries the list's name.
    std::vector<_AtkObject*> AccessibleObjects() const override;
    // Select an entry, or replace the text, as the user's picking or pasting does: the
    // toolkit makes the change and OnChange runs once before the call returns (not at
    // all when the entry is already selected or the text already stands).
    void UserPick(int index);
    void UserEdit(const std::string& text);

    TNotifyEvent OnChange;

    bool SetProperty(std::string_view key, const std::string& value) override;
    bool BindEvent(std::string_view event, const TPublishedMethod& method, TForm& form) override;
    // The text field, for input in tests.
    _GtkWidget* EntryWidget() const;
    static void Changed(void* self) noexcept;
    static int FireChange(void* self) noexcept;
    // Runs the changes made by the input event whose dispatch is ending.
    static void DeliverChangesOfTheEvent() noexcept;
    // The toolkit makes the popup anew when the theme changes its kind.
    static void Restyled(void* self) noexcept;

protected:
    std::vector<_GtkWidget*> EnterWidgets() const override;

private:
    std::vector<std::string> m_items;
    int m_codeChanging = 0;
    int m_itemIndex = -1;
    bool m_changePending = false;
    unsigned m_changeSource = 0; // runs a change made outside any input event
};

class TButton : public TControl {
public:
    explicit TButton(TComponent* owner);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool CanFocus() const override { return true; }

    TNotifyEvent OnClick;

    bool SetProperty(std::string_view key, const std::string& value) override;
    bool BindEvent(std::string_view event, const TPublishedMethod& method, TForm& form) override;
    static void Clicked(void* self) noexcept;
};
