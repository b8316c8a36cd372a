#pragma once
// The base of the full screens the shell stacks. It carries the back
// reference to the shell, builds the standard frame (backdrop, safe margins,
// header with back button and title, a body column that shrinks to fit),
// keeps the frame's margins in step with the screen size, the safe area and
// the design configuration, and offers the hooks the shell calls when the
// screen is covered, popped or shown again.
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include "kit/screen_services.h"
#include "runtime/box_container.h"
#include "runtime/control.h"
#include "runtime/label.h"
#include "runtime/margin_container.h"
#include "services/design_subjects.h"

namespace zbk {
class AppShell;
}

namespace zbk::ui {

class Screen : public rt::Control, public ScreenElement {
  Q_OBJECT

 public:
  Screen();
  ~Screen() override;
  QString kind() const override { return QStringLiteral("Screen"); }
  Family screen_family() const override { return Family::SCREEN; }
  double screen_design_padding() const override { return design_padding; }

  // Set by the shell when it pushes the screen.
  AppShell* app = nullptr;
  ScreenServices services;
  // `services`, with the process-wide ones where the shell gave none.
  ScreenServices resolved_services() const { return services.or_process_wide(); }
  // The column the screen fills; build_frame sets it, screens may replace it.
  QPointer<rt::BoxContainer> body;
  QPointer<rt::Label> header_title;
  QString design_role = QStringLiteral("menu");
  int design_width = 900;
  int design_padding = 28;  // margin without the uniform look
  int design_gap = 18;      // row separation without the uniform look

  // Backdrop, margins, header (unless the title is empty) and body; returns body.
  rt::BoxContainer* build_frame(const QString& title_text, bool show_back = true);
  // A muted bold heading added to body.
  rt::Label* section(const QString& text);
  // Makes a frame built elsewhere follow the margin rules: at once, on every
  // resize and whenever the configuration is applied, until its containers are gone.
  void configure_design_frame(const QString& role, rt::MarginContainer* margin, rt::BoxContainer* outer, int width,
                              int padding, int gap);
  // The design frame's margins and gaps worked out again.
  void apply_design_frame();
  rt::MarginContainer* design_margin() const { return _design_margin; }
  rt::BoxContainer* design_outer() const { return _design_outer; }
  // The role the frame reads now (a collection screen's follows its category).
  QString current_design_role() const;

  // Hooks; the shell calls on_leave when the screen is covered or popped and
  // on_resume when it is on top again.
  virtual void on_resume() {}
  virtual void on_leave() {}

  // The key the shell made this screen by ("" for screens made otherwise), and
  // the fields a rebuilt screen of that key takes over (after new content).
  virtual QString screen_key() const { return {}; }
  virtual QJsonObject carried_fields() const { return {}; }

 private:
  QPointer<rt::MarginContainer> _design_margin;
  QPointer<rt::BoxContainer> _design_outer;
  QMetaObject::Connection _config_link;
  bool _resize_linked = false;
};

}  // namespace zbk::ui
