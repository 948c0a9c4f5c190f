#pragma once
// TControl: a component with a place on screen. Bounds are in pixels of the parent's
// client area. A control follows its parent's size through its anchors (left and top by
// default) or its alignment (the whole client area). Hints stay off until ShowHint is
// switched on; ParentShowHint makes a control follow its parent's setting. For screen
// readers a control carries an accessible name (AccessibleName in its description) and
// its hint as its accessible description; neither changes what is drawn.
#include "platform/events.h"
#include "platform/object.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct _AtkObject;
struct _GtkWidget;
struct TPublishedMethod;
class TForm;

enum TAnchorFlag : uint32_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = uint32_t;
enum class TAlign { None, Client };

class TControl : public TComponent {
public:
    ~TControl() override;

    _GtkWidget* Widget() const { return m_widget; }
    // The X window the control is drawn on (its own, or its parent's for a control
    // without one), or 0 before it is on screen.
    uint64_t NativeWindow() const;
    TControl* Parent() const { return m_parent; }
    // Puts the control into parent's client area; parent must accept controls.
    void SetParent(TControl* parent);

    int32_t Left() const { return m_left; }
    int32_t Top() const { return m_top; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
    virtual int32_t ClientWidth() const { return m_width; }
    virtual int32_t ClientHeight() const { return m_height; }

    TAnchors Anchors() const { return m_anchors; }
    void SetAnchors(TAnchors anchors) { m_anchors = anchors; }
    TAlign Align() const { return m_align; }
    void SetAlign(TAlign align) { m_align = align; }

    const std::string& Hint() const { return m_hint; }
    void SetHint(std::string hint);
    bool ShowHint() const { return m_showHint; }
    // Switches the hint on or off; the control stops following its parent.
    void SetShowHint(bool show);
    bool ParentShowHint() const { return m_parentShowHint; }
    void SetParentShowHint(bool follow);
    // Whether the hint shows when the pointer rests on the control.
    bool HintActive() const;

    // The name a screen reader announces; empty leaves the toolkit's own (a label's text).
    const std::string& AccessibleName() const { return m_accessibleName; }
    void SetAccessibleName(std::string name);
    // What speaks for the control to assistive technology: its own accessible object,
    // and those of its parts that a screen reader reaches on their own.
    virtual std::vector<_AtkObject*> AccessibleObjects() const;

    int TabOrder() const { return m_tabOrder; }
    void SetTabOrder(int order) { m_tabOrder = order; }
    virtual bool CanFocus() const { return false; }

    TNotifyEvent OnMouseEnter;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnResize;

    // A property or event from a form description; false when this kind has no such
    // property (the reader then stops with an error naming it).
    virtual bool SetProperty(std::string_view key, const std::string& value);
    virtual bool BindEvent(std::string_view event, const TPublishedMethod& method, TForm& form);

    // Called by the parent's layout with the rectangle it would give; adjusts it for the
    // anchors and the alignment, in a parent client area of width × height.
    virtual void Place(int& x, int& y, int& width, int& height, int parentWidth, int parentHeight);
    // The inset of the area that aligned children fill (a panel's bevels).
    virtual int32_t ClientOffset() const { return 0; }
    // The container that holds the children, or null for a control that takes none.
    virtual _GtkWidget* ClientWidget() const { return nullptr; }

    void Loaded() override;
    // The toolkit's allocation; public only for the toolkit callback.
    static void SizeAllocated(void* self, int32_t left, int32_t top, int32_t width,
                              int32_t height) noexcept;

protected:
    TControl(TComponent* owner, _GtkWidget* widget);
    // Widgets that report the pointer entering the control.
    virtual std::vector<_GtkWidget*> EnterWidgets() const { return {m_widget}; }
    // Records the toolkit's allocation and raises OnResize when the size changed.
    void Allocated(int32_t left, int32_t top, int32_t width, int32_t height);
    void ApplySizeRequest();
    void ApplyHintState();
    // Gives the name and the description to every accessible object of the control.
    void ApplyAccessibility();
    void HookEvents();
    bool m_autoHeight = false; // height chosen by the toolkit for the font
    bool m_autoSize = false;   // width and height chosen by the toolkit for the text

private:
    _GtkWidget* m_widget;
    TControl* m_parent = nullptr;
    int32_t m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    int32_t m_rightGap = 0, m_bottomGap = 0;
    bool m_allocatedOnce = false;
    TAnchors m_anchors = akLeft | akTop;
    TAlign m_align = TAlign::None;
    std::string m_hint;
    std::string m_accessibleName;
    bool m_showHint = false;
    bool m_parentShowHint = true;
    int m_tabOrder = -1;
    bool m_eventsHooked = false;
    std::vector<_GtkWidget*> m_hookedWidgets;
};

// Parses description values shared by several kinds.
int32_t ParseInteger(std::string_view key, const std::string& value);
std::vector<std::string> ParseList(const std::string& value);
// A colour by name ("silver") or as $BBGGRR.
uint32_t ParseColour(const std::string& value);
