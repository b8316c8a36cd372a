#pragma once
// The item-reward dialog "PRÉMIO!": the item on its stage, the reward's coins
// and gems, "COLETAR" to claim (the claim of every item of the entry), then
// the outcome line, "USAR" for a new item a cosmetic slot can wear, and
// "FECHAR". "DEPOIS" closes it unless the claim is in flight; a tap beside
// the box does not.
#include <QJsonObject>

namespace zbk {
class AppShell;
}
namespace zbk::rt {
class Control;
}

namespace zbk::ui {

class RewardItemBox {
 public:
  RewardItemBox() = delete;
  static constexpr const char* TITLE = "PRÉMIO!";
  static constexpr const char* ACQUIRED = "ADQUIRIDO! Já está nas tuas coleções.";
  static constexpr const char* COMPENSATED = "Já tinhas este item — recebes %1 moedas no lugar.";

  // The dialog's dim layer; null without an app root.
  static rt::Control* open(AppShell* app, const QJsonObject& entry);
};

}  // namespace zbk::ui
