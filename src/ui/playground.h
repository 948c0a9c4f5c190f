#pragma once
// The main window, TPlayground: the frame clock drives the waveform engine through the
// selected update mode, the statistics follow every clock tick, paint, idle period and
// mouse move, and the six read-outs show them under the selected display policy.
// Handlers read the controls on every event and keep no state beyond the statistics.
#include "measure/frame_statistics.h"
#include "platform/extctrls.h"
#include "platform/forms.h"
#include "platform/stdctrls.h"
#include "platform/timer.h"

enum TUpdateMode { umServerRequest = 0, umServerUpdate, umClientUpdate, umClientForced, umNoRefresh };
enum TDisplayPolicy { dpSlow = 0, dpFast, dpOff };

class TPlayground : public TForm {
public:
    explicit TPlayground(TComponent* owner) : TForm(owner) {}
    std::string_view ClassName() const override { return "TPlayground"; }
    TPublishedMethods PublishedMethods() const override;

    TButton* Reset = nullptr;
    TTimer* DisplayClock = nullptr;
    TComboBox* UpdateMode = nullptr;
    TComboBox* FrameRateSelector = nullptr;
    TEdit* FrameCountEdit = nullptr;
    TComboBox* DisplayMode = nullptr;
    TEdit* OnPaintEdit = nullptr;
    TEdit* OnMouseMoveEdit = nullptr;
    TEdit* IdleEdit = nullptr;
    TEdit* FrameRateReport = nullptr;
    TEdit* OnFormPaintEdit = nullptr;
    TLabel* OnMouseMoveLabel = nullptr;
    TLabel* OnMouseEnterLabel = nullptr;
    TLabel* OnMouseLeaveLabel = nullptr;
    TComboBox* WidgetMode = nullptr;
    TPanel* WavePanel = nullptr;
    TTimer* Timer = nullptr;
    TPaintBox* Waveform = nullptr;

    // Published handlers.
    void DisplayModeChange(TObject* sender);
    void DisplayTick(TObject* sender);
    void FormCreate(TObject* sender);
    void FormPaint(TObject* sender);
    void ResetClick(TObject* sender);
    void Resize(TObject* sender);
    void ShowHint(TObject* sender);
    void Move(TObject* sender, TShiftState shift, int32_t x, int32_t y);
    void RateChange(TObject* sender);
    void FrameTick(TObject* sender);
    void Paint(TObject* sender);
    void Idle(TObject* sender, bool& done);
    void Busy(TObject* sender);

    // The statistics, read-only for tests and benchmarks.
    const FrameStatistics& Statistics() const { return m_stats; }

protected:
    void LinkComponents() override;

private:
    bool Fast() const { return WidgetMode->ItemIndex() == dpFast; }

    FrameStatistics m_stats;
};

extern TPlayground* Playground;
