// The public id: where it is read from, the own id row renewed after the
// connection's messages only while it is in the tree, the copy buttons
// through the clipboard, and the desktop clipboard answering at once.
#include "kit/public_id.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "core/clock.h"
#include "net/fake_socket.h"
#include "net/network_manager.h"
#include "runtime/label.h"
#include "screen_fixture.h"
#include "services/clipboard.h"
#include "services/settings.h"
#include "support/fake_clipboard.h"
#include "support/test_connection.h"

namespace zbk::ui {
namespace {

using testing::FakeClipboard;
using testing::Look;
using testing::RecordingShell;
using testing::ScreenStage;

// A connection over a scripted socket.
struct Connection {
  // Settings come first because the network manager is built on them. The shell is attached last
  // and records the toasts that the tests read back.
  Connection() {
    settings = test::loaded_settings(dir.path(), &clock);
    net = std::make_unique<NetworkManager>(test::quiet_connection(settings.get(), &clock, &sockets));
    net->app = &shell;
  }

  // The order matters: connecting creates the socket that last() returns, and each tick lets the
  // manager take in what the socket did. The first tick handles the opening, the second delivers
  // the welcome with its profile.
  void go_online(const QJsonObject& profile) {
    net->connect_to_server(QStringLiteral("ws://127.0.0.1:9"));
    sockets.last().open();
    net->tick(clock.monotonic_ms());
    sockets.last().push(QJsonObject{{"type", "welcome"},
                                    {"player_id", "P0123456789abcdef0123456789abcdef"},
                                    {"token", "fedcba9876543210fedcba9876543210"},
                                    {"profile", profile}});
    net->tick(clock.monotonic_ms());
  }
  // Needs go_online first, since there is no socket to push to before it. The message has been
  // handled when this returns.
  void arrive(const QJsonObject& msg) {
    sockets.last().push(msg);
    net->tick(clock.monotonic_ms());
  }

  // Members are destroyed in reverse order, so the manager goes first, then the settings, and only
  // then the shell, sockets, clock and folder they point to. Keep the two owners last.
  QTemporaryDir dir;
  ManualClock clock;
  test::FakeFactory sockets;
  RecordingShell shell;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<NetworkManager> net;
};

TEST(PublicId, MineReadsTheProfilesPublicIdAsText) {
  EXPECT_EQ(PublicId::mine(nullptr), QString()) << "no connection";
  Connection c;
  struct Case {
    const char* name;
    QJsonValue value;
    const char* expected;
  };
  // Undefined stands for a profile without the key, which is different from a key holding null;
  // both give empty text. The numeric row must come out as plain digits, with no exponent or
  // decimals.
  const Case cases[] = {
      {"absent", QJsonValue(QJsonValue::Undefined), ""},
      {"text", QJsonValue("48213377"), "48213377"},
      {"number", QJsonValue(48213377), "48213377"},
      {"null", QJsonValue(QJsonValue::Null), ""},
  };
  for (const Case& k : cases) {
    // A fresh profile for each row, so an id from the row before cannot answer for the absent one.
    c.net->profile = QJsonObject{{"nickname", "Rui"}};
    if (!k.value.isUndefined()) c.net->profile.insert("public_id", k.value);
    EXPECT_EQ(PublicId::mine(c.net.get()), QString::fromLatin1(k.expected)) << k.name;
  }
}

TEST(PublicId, OwnRowShowsAnEllipsisUntilAMessageArrivesAfterTheIdIsKnown) {
  Look look;
  FakeClipboard clipboard;
  Connection c;
  ScreenStage stage;
  rt::BoxContainer* row = stage.put(PublicId::my_row(c.net.get()));
  auto* label = qobject_cast<rt::Label*>(row->find_child("my_public_id_label"));
  auto* copy = qobject_cast<rt::BaseButton*>(row->find_child("my_public_id_copy"));
  ASSERT_TRUE(label && copy);
  EXPECT_EQ(label->text(), QString::fromUtf8("O MEU ID: …"));
  EXPECT_EQ(label->theme_font_size("font_size"), 28);
  EXPECT_GE(copy->custom_minimum_size().width(), 140);

  // Without an id the copy button does nothing.
  stage.press(copy);
  EXPECT_TRUE(clipboard.writes.isEmpty());
  EXPECT_TRUE(c.shell.calls.isEmpty());

  // A welcome without the id changes nothing; the id known without a message
  // is not shown yet; the next message shows it.
  c.go_online(QJsonObject{{"nickname", "Rui"}});
  EXPECT_EQ(label->text(), QString::fromUtf8("O MEU ID: …"));
  // Writing to the profile directly sends no message, so the row has nothing to react to and still
  // shows the ellipsis.
  c.net->profile.insert("public_id", "48213377");
  EXPECT_EQ(label->text(), QString::fromUtf8("O MEU ID: …"));
  // The pong says nothing about the id. Its arrival alone makes the row read the profile again.
  c.arrive(QJsonObject{{"type", "pong"}, {"t", 0}});
  EXPECT_EQ(label->text(), QStringLiteral("O MEU ID: 48213377"));

  stage.frames(1);  // the longer label moves the button
  stage.press(copy);
  // Exactly one entry also confirms that the press made before the id was known wrote nothing.
  EXPECT_EQ(clipboard.writes, QStringList{"48213377"});
  EXPECT_EQ(c.shell.calls, QStringList{"toast ID copiado: 48213377"});
}

TEST(PublicId, OwnRowListensOnlyWhileInTheTree) {
  Look look;
  Connection c;
  c.go_online(QJsonObject{{"public_id", "48213377"}});
  ScreenStage stage;
  rt::BoxContainer* row = stage.put(PublicId::my_row(c.net.get()));
  auto* label = qobject_cast<rt::Label*>(row->find_child("my_public_id_label"));
  EXPECT_EQ(label->text(), QStringLiteral("O MEU ID: 48213377")) << "known when built";

  // remove_child hands over ownership, so the row lives on in this pointer and its label can still
  // be read while it is outside the tree.
  std::unique_ptr<rt::Node> out = stage.holder()->remove_child(row);
  c.net->profile.insert("public_id", "11112222");
  c.arrive(QJsonObject{{"type", "pong"}, {"t", 0}});
  EXPECT_EQ(label->text(), QStringLiteral("O MEU ID: 48213377")) << "out of the tree: not listening";

  stage.holder()->add_child(std::move(out));
  // The id changed while the row was detached, so a message after its return is what brings the
  // label up to date.
  c.arrive(QJsonObject{{"type", "pong"}, {"t", 0}});
  EXPECT_EQ(label->text(), QStringLiteral("O MEU ID: 11112222")) << "back in the tree: listening again";

  // Freed with its screen: later messages reach nothing.
  stage.holder()->remove_child(row).reset();
  // There is nothing left to compare: the test passes if this message does not reach a handler
  // that still uses the freed label.
  c.arrive(QJsonObject{{"type", "pong"}, {"t", 0}});
}

TEST(PublicId, CopyButtonPutsTheIdOnTheClipboardAndToastsIt) {
  Look look;
  FakeClipboard clipboard;
  Connection c;
  ScreenStage stage;
  // The id is passed in, so the button works without a profile and before going online. The
  // connection is needed here for its shell, which receives the toast.
  IconButton* b = stage.put(PublicId::copy_button(QStringLiteral("55554444"), c.net.get()));
  EXPECT_EQ(b->text(), QStringLiteral("COPIAR"));
  EXPECT_EQ(b->tooltip_text(), QStringLiteral("Copiar o ID"));
  EXPECT_GE(b->custom_minimum_size().width(), 120);
  stage.press(b);
  EXPECT_EQ(clipboard.text, QStringLiteral("55554444"));
  EXPECT_EQ(c.shell.calls, QStringList{"toast ID copiado: 55554444"});
}

TEST(Clipboard, DesktopFormWritesAndAnswersAReadAtOnce) {
  DesktopClipboard desktop;
  desktop.write_text(QStringLiteral("ABC23"));
  QStringList reads;
  desktop.read_text([&](const QString& t) { reads << t; });
  // The list is read right after the call with no event loop run in between, so an answer that
  // came later would leave it empty.
  EXPECT_EQ(reads, QStringList{"ABC23"}) << "answered before read_text returned";
  // The process-wide one is the desktop form unless another is set.
  FakeClipboard fake;
  // Creating the fake is enough to make it the process-wide clipboard, which is how the tests
  // above catch the writes of the copy buttons.
  EXPECT_EQ(&Clipboard::instance(), &fake);
}

}  // namespace
}  // namespace zbk::ui
