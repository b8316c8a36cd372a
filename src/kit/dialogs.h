#pragma once
// The modal dialog (a dim layer over everything with a titled panel in the
// middle), the information box, the height of social pop-ups and the report
// dialog of the match screen. All static.
//
// A dialog is its dim layer: callers fill the column in its metadata "body",
// set the panel's height through "panel", and close it by freeing the layer.
// Other code finds open dialogs by the layer's metadata ("design_modal",
// "body"), and the override layer keys it by "design_element".
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace zbk::rt {
class BoxContainer;
class Control;
class Node;
class PanelContainer;
}  // namespace zbk::rt

namespace zbk::ui {

class Dialogs {
 public:
  Dialogs() = delete;

  static constexpr int DEPTH = 3000;
  static constexpr int DEPTH_OVER_GATE = 3600;
  static constexpr double DIM_ALPHA = 0.62;
  // The smallest scale a dialog taller than the safe height is fitted to.
  static constexpr double MIN_FIT_SCALE = 0.7;

  // The dim layer, added to `parent`; with `dismiss_on_dim` a press that no
  // control of the dialog takes closes it.
  static rt::Control* modal(rt::Node* parent, const QString& title_text, bool dismiss_on_dim = false);
  // A modal with the message and an "OK" button, its only way out.
  static rt::Control* info(rt::Node* parent, const QString& title_text, const QString& message);
  // min(900, 0.58 x the viewport height): the panel height of social pop-ups.
  static double social_height(const rt::Node* parent);

  // (arm, name) of each other player of the match.
  using Targets = QList<QPair<int, QString>>;
  // reason key, whether to leave the match, the reported arm (-1: none chosen)
  using ReportSend = std::function<void(const QString& reason, bool leave, int target_arm)>;
  // The report dialog "DENUNCIAR".
  static rt::Control* report(rt::Node* parent, ReportSend on_send, const Targets& targets = {});
  // The report reasons in order: key sent, caption shown.
  static const QList<QPair<QString, QString>>& report_reasons();

  // The parts of a dialog.
  static rt::BoxContainer* body_of(const rt::Control* dim);
  static rt::PanelContainer* panel_of(const rt::Control* dim);
  // "dialog_" and the title in snake case: the dialog's element name.
  static QString element_name(const QString& title_text);
  // Scales the panel down to the safe height (not below MIN_FIT_SCALE).
  static void fit(rt::Control* dim);
  // Hides the dialog and frees it at the end of the frame; nothing when it is
  // already closing.
  static void close(rt::Control* dim);
};

}  // namespace zbk::ui
