#pragma once
// The developers' screen for effect exports: it reloads the registry, lists
// every registered effect, plays the chosen one on a stage with its pivot at
// the centre, logs warnings, events and the end of play, and lets the effect
// be paused, stopped and scrubbed on a timeline. Started alone with
// "--vfx-preview" or by the admin page's preview asking for "vfx"; inside that
// preview it also posts the list of effects to the admin page.
#include <QPointer>
#include <QString>
#include <memory>

#include "kit/screen.h"
#include "runtime/label.h"
#include "runtime/option_button.h"
#include "runtime/slider.h"
#include "vfx_studio/vfx_handle.h"
#include "vfx_studio/vfx_stage.h"

namespace zbk {

class GameConfig;
class Vfx;

class VfxStudioPreview : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr int LOG_MAX_LINES = 100;
  static constexpr int LOG_KEEP_CHARS = 2000;
  static constexpr int DEFAULT_TIMELINE_MS = 5000;

  VfxStudioPreview();
  ~VfxStudioPreview() override;
  QString kind() const override { return QStringLiteral("VfxStudioPreview"); }
  QString screen_key() const override { return QStringLiteral("vfx"); }

  // Set before the screen enters the tree: the registry (the process-wide one
  // when null, else one of the screen's own), the folder it loads ("" for the
  // default) and the configuration that says whether this is the admin preview.
  Vfx* registry = nullptr;
  QString folder;
  GameConfig* config = nullptr;

  void reload();
  void play_selected();
  void toggle_pause();
  void stop_current();
  void toggle_backdrop();
  void select_effect(int index);

  Vfx* vfx() const { return _vfx; }
  VfxHandle* current() const { return _current; }
  VfxStage* stage() const { return _stage; }
  rt::OptionButton* effect_list() const { return _effects; }
  rt::OptionButton* animation_list() const { return _animations; }
  rt::Slider* timeline() const { return _timeline; }
  QString status_text() const;
  QString log_text() const { return _log; }

  void process(double dt) override;

 protected:
  void enter_tree() override;

 private:
  void _build();
  // Tall screens stack the stage over its controls; wide ones set them side by side.
  void _arrange();
  void _fill_animations();
  void _destroy_current();
  void _append_log(const QString& line);
  void _set_log(const QString& text);
  void _show_timeline(double ms);
  void _status(const QString& text);

  std::unique_ptr<Vfx> _own;
  Vfx* _vfx = nullptr;
  bool _built = false;
  QPointer<VfxHandle> _current;
  QPointer<VfxStage> _stage;
  QPointer<rt::BoxContainer> _picks;
  QPointer<rt::BoxContainer> _work;
  QPointer<rt::OptionButton> _effects;
  QPointer<rt::OptionButton> _animations;
  QPointer<rt::Slider> _timeline;
  QPointer<rt::Label> _status_label;
  QPointer<rt::Label> _log_label;
  QString _log;
  bool _moving_timeline = false;  // the screen itself moves it: no seek
};

}  // namespace zbk
