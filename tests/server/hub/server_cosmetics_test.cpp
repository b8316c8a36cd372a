// The server's cosmetics checks: built-in emoji under the admin-only policy and
// operator controls, the owned-only settings under the server's own key names,
// and the packaged list of built-in ids.
#include "server/hub/server_cosmetics.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include "core/cosmetics_policy.h"
#include "server/hub/catalog_core.h"
#include "server/hub/server_config.h"

namespace zbk::server {
namespace {

TEST(ServerCosmetics, ABuiltInEmojiFollowsThePolicyAndItsControl) {
  CatalogCore content;
  ServerConfig config;
  // The checks keep reading content and config after construction: the tests change both later and
  // expect the next call to follow. Both are declared first, so they outlive it.
  const ServerCosmetics cosmetics(&content, &config, nullptr);
  const QJsonObject profile{{"inventory", QJsonObject{}}};

  content.catalog_policy = CosmeticsPolicy::ADMIN_ONLY_POLICY;
  EXPECT_FALSE(cosmetics.native_visible(profile, "emoji", "laugh")) << "the admin-only policy needs a control";
  // The control's key has the slot in capitals, while callers pass it in lower case.
  content.native_controls = {{"EMOJI:laugh", QJsonObject{{"state", "VISIBLE"}}}};
  EXPECT_TRUE(cosmetics.native_visible(profile, "emoji", "laugh"));
  EXPECT_FALSE(cosmetics.native_visible(profile, "emoji", "cry"));

  content.native_controls = {{"EMOJI:laugh", QJsonObject{{"state", "HIDDEN"}}}};
  EXPECT_FALSE(cosmetics.native_visible(profile, "emoji", "laugh"));
  // Without the policy the default turns round: "cry", which has no control, becomes visible,
  // while the HIDDEN control still holds for "laugh".
  content.catalog_policy.clear();
  EXPECT_FALSE(cosmetics.native_visible(profile, "emoji", "laugh")) << "hidden under any policy";
  EXPECT_TRUE(cosmetics.native_visible(profile, "emoji", "cry"));
}

TEST(ServerCosmetics, OwnedOnlyReadsTheServerSettingsNames) {
  CatalogCore content;
  ServerConfig config;
  const ServerCosmetics cosmetics(&content, &config, nullptr);
  const QJsonObject profile;
  config.set("collections_owned_only", true);
  // The space after the comma is deliberate input: "dice:ruby" has to be found without it. Entries
  // count per slot, so the ruby dice do not open the ruby board, yet the classic board shows
  // without being listed.
  config.set("collections_default_items", "gift:rose, dice:ruby");
  EXPECT_TRUE(cosmetics.native_visible(profile, "gift", "rose"));
  EXPECT_TRUE(cosmetics.native_visible(profile, "dice", "ruby"));
  EXPECT_TRUE(cosmetics.native_visible(profile, "board", "classic"));
  EXPECT_FALSE(cosmetics.native_visible(profile, "gift", "heart"));
  EXPECT_FALSE(cosmetics.native_visible(profile, "board", "ruby"));
}

TEST(ServerCosmetics, TheBuiltInIdsStartWithClassicAndFollowThePackagedFile) {
  for (const char* slot : {"piece", "dice", "board"}) {
    const QStringList ids = ServerCosmetics::native_ids(slot);
    // Fatal, because first() on an empty list is not allowed.
    ASSERT_GE(ids.size(), 3) << slot;
    EXPECT_EQ(ids.first(), "classic") << slot;
    // Exactly one: "classic" must not appear twice, even if the packaged file names it too.
    EXPECT_EQ(ids.count("classic"), 1) << slot;
  }
  EXPECT_FALSE(ServerCosmetics::native_ids("frame").isEmpty());
  EXPECT_TRUE(ServerCosmetics::native_ids("emoji").contains("laugh"));
}

}  // namespace
}  // namespace zbk::server
