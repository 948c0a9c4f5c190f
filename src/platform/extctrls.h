#pragma once
// The bevelled panel and the paint box.
#include "platform/canvas.h"
#include "platform/colour.h"
#include "platform/control.h"

struct _GdkGC;

enum class TBevelCut { None, Lowered, Raised };

// A container with a colour of its own and up to two one-pixel bevels; each paint fills
// its area with its colour, draws the bevels and then the controls on it.
class TPanel : public TControl {
public:
    explicit TPanel(TComponent* owner);
    ~TPanel() override;
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TBevelCut BevelOuter() const { return m_outer; }
    TBevelCut BevelInner() const { return m_inner; }
    void SetBevelOuter(TBevelCut cut) { m_outer = cut; }
    void SetBevelInner(TBevelCut cut) { m_inner = cut; }

    int32_t ClientOffset() const override;
    _GtkWidget* ClientWidget() const override { return Widget(); }
    bool SetProperty(std::string_view key, const std::string& value) override;
    // region: the exposed part of the panel's window (a GdkRegion); null paints all.
    static void PaintBevels(void* self, const void* region) noexcept;

private:
    TColor m_color = clSilver;
    TBevelCut m_outer = TBevelCut::Raised;
    TBevelCut m_inner = TBevelCut::None;
    _GdkGC* m_bevelGc = nullptr;
};

class TPaintBox;

// A canvas onto the paint box's area of its parent's window. It draws at once, inside
// the paint event and outside it.
class TControlCanvas : public TCanvas {
public:
    explicit TControlCanvas(TPaintBox& control) : m_control(control) {}
    _GdkDrawable* Drawable() override;

protected:
    TPoint Origin() const override;
    // Outside a paint event the toolkit does not redirect the window: draw it directly.
    bool Direct() const override;
    bool PaintCovers(int32_t x, int32_t y, int32_t width, int32_t height) const override;

private:
    TPaintBox& m_control;
};

// A control with no window of its own: it draws on its parent's window, and only what
// its OnPaint handler draws. Screen readers know it as a picture.
class TPaintBox : public TControl {
public:
    explicit TPaintBox(TComponent* owner);
    TCanvas& Canvas() { return m_canvas; }
    // Marks the paint box's area of the parent for repainting; the paint comes later,
    // from the event loop.
    void Invalidate();
    // Repaints the whole parent, paint box included, before returning.
    void Update();

    TNotifyEvent OnPaint;

    bool BindEvent(std::string_view event, const TPublishedMethod& method, TForm& form) override;
    // region: the exposed part of the parent's window (a GdkRegion).
    static bool Exposed(void* self, void* region) noexcept;
    static bool Moved(void* self, unsigned state, double x, double y) noexcept;
    // Inside the toolkit's paint event, whose drawing the toolkit collects off screen.
    bool Painting() const { return m_paintRegion != nullptr; }
    // The part of the parent's window that the current paint shows, or null.
    void* PaintRegion() const { return m_paintRegion; }

private:
    TControlCanvas m_canvas{*this};
    void* m_paintRegion = nullptr;
};
