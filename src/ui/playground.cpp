/*
 * Holds the main window's event handlers. Each tick of the frame timer renders a frame, then
 * presents it by invalidate, forced update or direct paint, or not at all, depending on the
 * selected update mode. Each tick, paint, mouse move, window paint, idle and busy moment goes to
 * m_stats. Under the fast display policy, each handler writes its own read-outs at once. Under the
 * slow policy, the separate display clock writes all six together. FormCreate binds the
 * application's idle hooks, so idle and busy time stamps reach the statistics only after it has
 * run.
 */
#include "ui/playground.h"

#include "platform/application.h"
#include "platform/sysutils.h"
#include "waveform/renderer.h"

#include <array>

TPlayground* Playground = nullptr;

namespace {

// Pairs each handler with the name it is published under; PublishedMethods returns this table.
constexpr auto kPublished = std::to_array<TPublishedMethod>({
    Publish<&TPlayground::DisplayModeChange>("DisplayModeChange"),
    Publish<&TPlayground::DisplayTick>("DisplayTick"),
    Publish<&TPlayground::FormCreate>("FormCreate"),
    Publish<&TPlayground::FormPaint>("FormPaint"),
    Publish<&TPlayground::ResetClick>("ResetClick"),
    Publish<&TPlayground::Resize>("Resize"),
    Publish<&TPlayground::ShowHint>("ShowHint"),
    Publish<&TPlayground::Move>("Move"),
    Publish<&TPlayground::RateChange>("RateChange"),
    Publish<&TPlayground::FrameTick>("FrameTick"),
    Publish<&TPlayground::Paint>("Paint"),
    Publish<&TPlayground::Idle>("Idle"),
    Publish<&TPlayground::Busy>("Busy"),
});

std::string RateText(double rate) { return FormatWhole(rate, " Hz"); }
std::string LoadText(double load) { return FormatWhole(load, " %"); }

} // namespace

TPublishedMethods TPlayground::PublishedMethods() const { return kPublished; }

void TPlayground::LinkComponents() {
    Reset = &Find<TButton>("Reset");
    DisplayClock = &Find<TTimer>("DisplayClock");
    UpdateMode = &Find<TComboBox>("UpdateMode");
    FrameRateSelector = &Find<TComboBox>("FrameRateSelector");
    FrameCountEdit = &Find<TEdit>("FrameCountEdit");
    DisplayMode = &Find<TComboBox>("DisplayMode");
    OnPaintEdit = &Find<TEdit>("OnPaintEdit");
    OnMouseMoveEdit = &Find<TEdit>("OnMouseMoveEdit");
    IdleEdit = &Find<TEdit>("IdleEdit");
    FrameRateReport = &Find<TEdit>("FrameRateReport");
    OnFormPaintEdit = &Find<TEdit>("OnFormPaintEdit");
    OnMouseMoveLabel = &Find<TLabel>("OnMouseMoveLabel");
    OnMouseEnterLabel = &Find<TLabel>("OnMouseEnterLabel");
    OnMouseLeaveLabel = &Find<TLabel>("OnMouseLeaveLabel");
    WidgetMode = &Find<TComboBox>("WidgetMode");
    WavePanel = &Find<TPanel>("WavePanel");
    Timer = &Find<TTimer>("Timer");
    Waveform = &Find<TPaintBox>("Waveform");
}

void TPlayground::FormCreate(TObject*) {
    m_stats.Create();
    Application->OnIdle = [this](TObject* sender, bool& done) { Idle(sender, done); };
    Application->OnIdleEnd = [this](TObject* sender) { Busy(sender); };
}

void TPlayground::Idle(TObject*, bool&) { m_stats.Idle(TimeStamp()); }

void TPlayground::Busy(TObject*) { m_stats.Busy(TimeStamp()); }

void TPlayground::FrameTick(TObject*) {
    const int mode = UpdateMode->ItemIndex();
    const bool waitsForIdle = mode == umServerUpdate || mode == umClientUpdate;
    // In the two modes that wait for idle, no frame is rendered until the statistics have seen an
    // idle period. The tick is still counted below either way.
    if (!waitsForIdle || m_stats.IdleSeen) {
        // A mode of -1 keeps the display mode last chosen in the DisplayMode list.
        RenderFrame(*Waveform, -1);
        switch (mode) {
        case umServerRequest:
            Waveform->Invalidate();
            break;
        case umServerUpdate:
            Waveform->Update();
            break;
        case umClientUpdate:
        case umClientForced:
            // In both client modes, Paint is called directly rather than through an invalidate or
            // an update request.
            Paint(nullptr);
            break;
        default: // "No Refresh", or no entry selected
            break;
        }
    }
    // The tick is counted before the read-outs, so under the fast policy they show this tick
    // included.
    m_stats.CountTick();
    if (Fast()) {
        FrameCountEdit->SetText(IntToStr(m_stats.FrameCount));
        IdleEdit->SetText(LoadText(m_stats.LoadPercent));
    }
    m_stats.EndTick();
}

void TPlayground::Paint(TObject*) {
    m_stats.CountPaint();
    PresentFrame(*Waveform);
    // The time is taken once, after the copy, and the same instant goes to both SamplePaint and
    // EndPaint.
    const double now = TimeStamp();
    m_stats.SamplePaint(now);
    if (Fast()) {
        OnPaintEdit->SetText(IntToStr(m_stats.PaintCount));
        FrameRateReport->SetText(RateText(m_stats.PaintRate));
    }
    m_stats.EndPaint(now);
}

void TPlayground::DisplayTick(TObject*) {
    // Only the slow policy refreshes the read-outs here. The fast policy writes them inside each
    // handler, and the off policy writes none.
    if (WidgetMode->ItemIndex() != dpSlow)
        return;
    FrameCountEdit->SetText(IntToStr(m_stats.FrameCount));
    IdleEdit->SetText(LoadText(m_stats.LoadPercent));
    OnPaintEdit->SetText(IntToStr(m_stats.PaintCount));
    FrameRateReport->SetText(RateText(m_stats.PaintRate));
    OnMouseMoveEdit->SetText(IntToStr(m_stats.MoveCount));
    OnFormPaintEdit->SetText(IntToStr(m_stats.FormPaintCount));
}

void TPlayground::Move(TObject*, TShiftState, int32_t, int32_t) {
    m_stats.CountMove();
    if (Fast())
        OnMouseMoveEdit->SetText(IntToStr(m_stats.MoveCount));
}

void TPlayground::FormPaint(TObject*) {
    m_stats.CountFormPaint();
    if (Fast())
        OnFormPaintEdit->SetText(IntToStr(m_stats.FormPaintCount));
}

// Zeroes the four counters and their read-outs. The load and paint-rate read-outs are left as they
// are.
void TPlayground::ResetClick(TObject*) {
    m_stats.FrameCount = 0;
    FrameCountEdit->SetText("0");
    m_stats.MoveCount = 0;
    OnMouseMoveEdit->SetText("0");
    m_stats.PaintCount = 0;
    OnPaintEdit->SetText("0");
    m_stats.FormPaintCount = 0;
    OnFormPaintEdit->SetText("0");
}

void TPlayground::DisplayModeChange(TObject* sender) {
    auto& list = CheckedCast<TComboBox>(sender);
    RenderFrame(*Waveform, list.ItemIndex());
    Waveform->Invalidate();
}

void TPlayground::Resize(TObject*) { RenderFrame(*Waveform, -1); }

void TPlayground::ShowHint(TObject* sender) { CheckedCast<TControl>(sender).SetShowHint(true); }

void TPlayground::RateChange(TObject* sender) {
    auto& list = CheckedCast<TComboBox>(sender);
    const int32_t rate = StrToInt(list.Text());
    // A rate of 0 or less only stops the frame timer, keeping the earlier rate and interval. For
    // example, "60" enables the timer, selects 60 and sets the interval to FrameInterval(60).
    Timer->SetEnabled(rate > 0);
    if (rate > 0) {
        m_stats.SelectRate(rate);
        Timer->SetInterval(FrameInterval(rate));
    }
}
