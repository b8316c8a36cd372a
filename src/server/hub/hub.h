#pragma once
// What a module of the server may ask of the hub, and nothing more: send to a
// player or a connection, refuse with an error, close a connection, find a
// player's connection, record fair play, log and count, and reach the store,
// the clock and the configuration. GameServer implements it; modules hold a
// Hub, so the hub's connections, modules and companions stay its own.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

#include "protocol/close_codes.h"
#include "protocol/errors.h"

namespace zbk {
class Clock;
}

namespace zbk::server {

using protocol::err::INVALID_REQUEST;

struct Conn;
class CompetitiveSystem;
class FairPlayManager;
class MatchRatings;
class ServerConfig;
class ServerStore;

class Hub {
 public:
  virtual ~Hub() = default;

  // ---- sending ----
  // To the player's current connection, without the outbound limit; nothing when the player has none.
  virtual void send_to(const QString& player_id, const QJsonObject& msg) = 0;
  // To a known connection; a connection with too much waiting to be sent is closed instead.
  virtual void _send(Conn& c, const QJsonObject& msg) = 0;
  // One text made once for many players: sent as it is on an open socket; a bot, or a
  // connection over the outbound limit, gets `as_object()` through _send.
  virtual void send_text_to(const QString& player_id, const QByteArray& text,
                            const std::function<QJsonObject()>& as_object) = 0;
  // send_to for each player in turn, the message serialised once for all of them.
  virtual void send_all(const QStringList& player_ids, const QJsonObject& msg) = 0;
  // An error message with its code, its text and the keys of `extra`; counted and reported to the modules.
  virtual void _error(Conn& c, const QString& code, const QString& message = QString(),
                      const QJsonObject& extra = {}) = 0;
  // The player's public profile, in a profile message.
  virtual void _send_profile(const QString& player_id) = 0;

  // ---- connections ----
  // The player's current connection; null when the player has none.
  virtual Conn* connection_of(const QString& player_id) const = 0;
  virtual void _close(Conn& c, const protocol::CloseCode& how) = 0;
  // The player sits unplaced in an unfinished match (any module may say so).
  virtual bool player_seated(const QString& player_id) const = 0;

  // ---- records ----
  virtual FairPlayManager& fair() = 0;
  virtual void _log(const QString& text) = 0;
  virtual void _analytics(const QString& name, const QJsonObject& props) = 0;
  // A seated player came back (the operational "reconnects_total").
  virtual void count_reconnect() = 0;

  // ---- shared state ----
  virtual ServerStore& store() = 0;
  // Ratings and seasons, kept beside the store; nullptr while the server is not started.
  virtual CompetitiveSystem* competitive() = 0;
  // The same as match play sees it.
  virtual MatchRatings* ratings() = 0;
  virtual const ServerConfig& config() const = 0;
  virtual Clock* clock() const = 0;
  // Unix seconds on the web back end's clock (the weekly ranking's week), the hub's clock without a link.
  virtual double admin_now() const = 0;
  // The configuration and rules versions the back-end sync last applied ("default" and the
  // configuration schema's own rules version before any), which a match starting now runs on.
  virtual std::pair<QString, QString> admin_versions() const = 0;

  // ---- clubs ----
  // A line in the player's club feed (nothing when the player has none); its pushes wait in the
  // clubs' outbox until send_club_outbox(), which the shop and the video grants call after posting.
  virtual void club_post(const QString& player_id, const QString& text, const QString& kind) = 0;
  // Sends the clubs' pending pushes to the members who are connected.
  virtual void send_club_outbox() = 0;

  // ---- profiles ----
  virtual QJsonObject _public_profile(const QJsonObject& profile) const = 0;
  // Fills missing public statistics of an older profile from the match index and logs.
  virtual void _ensure_public_metrics(const QString& player_id) = 0;
  // Applies the skins and avatar choice a request asks for, as far as the profile may use them.
  virtual void _update_skins(QJsonObject& profile, const QJsonObject& msg) = 0;
};

}  // namespace zbk::server
