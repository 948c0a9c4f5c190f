#pragma once
// TForm: a top-level window built from its form description.
//
// The description is the program's resource named after the class in upper case
// ("TPLAYGROUND" for TPlayground), in the key-file format: one group per component, the
// form's own first, each with its Kind, optional Parent and its properties and events in
// order. Events are bound by handler name through the form's table of published
// handlers. An unknown kind, property, parent or handler stops the reading with an error
// naming it. No change handler runs while the description is read; its clocks start
// once it has been read completely; then OnCreate runs.
#include "platform/control.h"
#include "platform/published.h"

#include <string>
#include <string_view>

enum class TPosition { Designed, DesktopCenter };

class TForm : public TControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // The class's name, which names its description.
    virtual std::string_view ClassName() const = 0;
    virtual TPublishedMethods PublishedMethods() const { return {}; }

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetMinSize(int32_t width, int32_t height);
    int32_t MinWidth() const { return m_minWidth; }
    int32_t MinHeight() const { return m_minHeight; }
    TPosition Position() const { return m_position; }

    // Places the window as Position says and shows it.
    void Show();
    void Hide();
    bool Visible() const;

    TNotifyEvent OnCreate;
    TNotifyEvent OnPaint;

    // Reads the description, links the components, starts the clocks, runs OnCreate.
    void Load();

    // The component of that name and kind; raises EFormError when there is none.
    template <class T> T& Find(std::string_view name) const {
        if (auto* typed = dynamic_cast<T*>(FindComponent(name)))
            return *typed;
        throw EFormError("The description of " + std::string(ClassName()) +
                         " has no component " + std::string(name) + " of the kind needed");
    }

    _GtkWidget* ClientWidget() const override { return m_client; }
    bool SetProperty(std::string_view key, const std::string& value) override;
    bool BindEvent(std::string_view event, const TPublishedMethod& method, TForm& form) override;
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

    static bool Exposed(void* self, void* window) noexcept;
    static bool Moved(void* self, void* window, unsigned state, double x, double y) noexcept;
    static bool Closing(void* self) noexcept;
    static void Destroyed(void* self) noexcept;

protected:
    // Looks up the component references once the description is read.
    virtual void LinkComponents() {}

private:
    void BuildTabOrder();

    _GtkWidget* m_client;
    int32_t m_minWidth = 0;
    int32_t m_minHeight = 0;
    TPosition m_position = TPosition::Designed;
};

// The form description's text, for the reader and for tests: by the form, or by its
// class's name. Raises EResNotFound naming the class when there is none.
std::string FormDescriptionOf(const TForm& form);
std::string FormDescriptionOf(std::string_view className);
