// The fifteen lessons of the rules tutorial: position, forced dice and steps.
// Cells are the player's route progress, or a global track cell converted
// with progress_at for the other arms.
#include "game/screen/tutorial_guide.h"
#include "protocol/messages.h"

namespace zbk {

namespace {

using TMS = TutorialMatchSource;

// A card carries neither a highlight nor an end condition, so point and until stay empty functions
// that must be tested before a call, as update_focus does with point. It is left through the
// button that show_card builds.
TutorialStep card(const QString& title, const QString& text) {
  TutorialStep s;
  s.kind = QStringLiteral("card");
  s.title = title;
  s.text = text;
  return s;
}

// A roll step names no target and no pieces, because update_focus takes its hole straight from the
// dice tray. Each one needs its own entry in the lesson's rolls.
TutorialStep roll(const QString& hint) {
  TutorialStep s;
  s.kind = QStringLiteral("roll");
  s.text = hint;
  return s;
}

// point and until are stored as functions, not results, so they read the game as it stands when
// called: the highlight follows pieces that have moved since the lesson was built. Leaving out
// require gives an empty object, as in the steps that let the player choose the order.
TutorialStep move(const QString& hint, std::function<QList<int>(TutorialGuide&)> point,
                  std::function<bool(TutorialGuide&)> until, const QJsonObject& require = {}) {
  TutorialStep s;
  s.kind = QStringLiteral("move");
  s.text = hint;
  s.point = std::move(point);
  s.until = std::move(until);
  s.require = require;
  return s;
}

// The target must be spelled exactly as one of the strings update_focus compares. With another
// string the step gets no hole and no opening, and the guide takes all touches in its rectangle
// unless a popup is open.
TutorialStep wait(const QString& hint, const QString& target, std::function<bool(TutorialGuide&)> until) {
  TutorialStep s;
  s.kind = QStringLiteral("wait");
  s.text = hint;
  s.target = target;
  s.until = std::move(until);
  return s;
}

// The list is captured by value, since the returned function outlives the call that built it. The
// ids are keys of the screen's pieces map, and the guide passed in is ignored because the choice
// is fixed.
std::function<QList<int>(TutorialGuide&)> pieces(QList<int> ids) {
  return [ids](TutorialGuide&) { return ids; };
}
// Asked again at each use, so a piece that has entered drops out of the highlight without the step
// being rebuilt.
QList<int> at_home(TutorialGuide& g) {
  return g.pieces_at_home();
}
QList<int> movable(TutorialGuide& g) {
  return g.movable_pieces();
}
// Holds once the source has recorded an event of this type, whatever dice are still unplayed. That
// lets a step end in the middle of a turn, for instance to explain a capture before its bonus is
// played. The remaining values are then left to a turn_passed step.
std::function<bool(TutorialGuide&)> seen_event(const QString& type) {
  return [type](TutorialGuide& g) { return g.seen(type); };
}
// Ends the closing move step of a lesson: it waits for the whole turn and not for one event, so
// the values may be played in whichever order the rules allow.
bool turn_passed(TutorialGuide& g) {
  return g.turn_over();
}

const QString ROLL_HINT = QStringLiteral("Toca nos dados para lançar.");
// For throws with a single six, where one die is rolled again. The doubles have hints of their
// own, as both dice go again there.
const QString REROLL_SIX = QStringLiteral("Lança outra vez o dado do 6.");

}  // namespace

// Builds a fresh list on each call, and nothing here touches a running game: the setups,
// highlights and conditions are functions to be called later. A lesson that sets no setup, rolls,
// world_loop or turn keeps the defaults of TutorialLesson.
std::vector<TutorialLesson> TutorialGuide::build_lessons() {
  // Index n holds lesson n + 1. The size has to grow with the list, because operator[] does not
  // check its index and an ls[15] would write past the end.
  std::vector<TutorialLesson> ls(15);
  // 1. The aim and the two dice.
  ls[0].steps = {
      card(QStringLiteral("BEM-VINDO!"),
           QStringLiteral("Vais aprender as regras a jogar, uma de cada vez.\n\nO objetivo é levar as tuas 4 peças "
                          "até ao X, no centro do tabuleiro, pelo teu corredor, numerado de I a X.")),
      card(QStringLiteral("DOIS DADOS"),
           QStringLiteral("Jogas com dois dados, e cada dado é um movimento à parte: um 3 e um 5 não são um "
                          "movimento de 8. Escolhes a ordem e as peças, e podes usar os dois dados na mesma peça.")),
  };
  // 2. A six: the reroll and the entry.
  ls[1].rolls = {{6, 3}, {2}};
  // The roll steps match the entries of rolls one for one, here and in the other lessons with
  // forced dice. The first throw gives 6 and 3, the second replaces only the six's die and gives
  // 2. The entry uses the 6, which leaves the 3 and the 2 named in the last hint.
  ls[1].steps = {
      roll(ROLL_HINT),
      card(QStringLiteral("SAIU UM 6!"),
           QStringLiteral("Cada 6 deixa-te lançar esse dado outra vez. Primeiro lanças os 6 de novo e só depois "
                          "jogas todos os valores.")),
      roll(REROLL_SIX),
      card(QStringLiteral("ENTRAR COM 6"),
           QStringLiteral("Uma peça só sai de casa com um 6 e entra na tua Ficha de partida.\n\nO primeiro 6, se "
                          "nenhum adversário passou ainda pela tua Ficha, entra duas peças; senão, entra uma.")),
      move(QStringLiteral("O 6 faz entrar as tuas peças. Se não entrarem sozinhas, toca numa peça em casa."), at_home,
           seen_event(QStringLiteral("PIECE_ENTERED")), {{protocol::field::TYPE, "ENTER"}}),
      move(QStringLiteral("Agora joga o 3 e o 2: toca numa peça no tabuleiro."), movable, turn_passed),
  };
  // 3. A double.
  ls[2].setup = [](GameState& s) { TMS::place(s, 0, 0, QStringLiteral("track"), 3); };
  // The second throw is neither a double nor has a six, so the throwing stops there and four
  // values are left. Piece 0 can take them all: 3 + 4 + 4 + 5 + 1 = 17.
  ls[2].rolls = {{4, 4}, {5, 1}};
  ls[2].steps = {
      card(QStringLiteral("NÚMEROS IGUAIS"),
           QStringLiteral("Quando os dois dados mostram o mesmo número, lanças os dois outra vez.")),
      roll(ROLL_HINT),
      roll(QStringLiteral("Saíram dois 4: lança outra vez.")),
      move(QStringLiteral("Joga o 4, o 4, o 5 e o 1 pela ordem que quiseres. «RUN» na bolha dos dados joga-os "
                          "todos seguidos."),
           pieces({0}), turn_passed),
  };
  // 4. A capture and its bonus.
  ls[3].setup = [](GameState& s) {
    // The distance is chosen for the 4: 5 + 4 = 9, the opponent's cell. If the 2 went first with
    // this piece, it would stand on 7 and the 4 would carry it to 11, past the target, which is
    // why the step requires a capturing move.
    TMS::place(s, 0, 0, QStringLiteral("track"), 5);
    // The 9 is a track cell as player 0 counts it. progress_at turns it into player 1's own
    // progress, so that both pieces meet on the same cell.
    TMS::place(s, 1, 0, QStringLiteral("track"), TMS::progress_at(1, 9));
  };
  ls[3].rolls = {{4, 2}};
  ls[3].steps = {
      card(QStringLiteral("CAPTURAR"),
           QStringLiteral("Uma casa normal só leva uma peça. Se acabares o movimento em cima de um adversário, "
                          "capturas a peça dele e ela volta para casa.")),
      roll(ROLL_HINT),
      move(QStringLiteral("Joga o 4 com a tua peça para caíres em cima do adversário."), pieces({0}),
           seen_event(QStringLiteral("CAPTURE")), {{"captures", true}}),
      card(QStringLiteral("+20 CASAS!"),
           QStringLiteral("Cada captura dá-te 20 casas de bónus para andares com qualquer peça tua.")),
      move(QStringLiteral("Joga o bónus de 20 e o 2."), movable, turn_passed),
  };
  // 5. A safe Ficha.
  ls[4].setup = [](GameState& s) {
    // 7 + 3 = 10 lands on the Ficha beside the opponent. Playing the 1 first would lead to 8 and
    // then 11, missing it, so the first move must have the value 3.
    TMS::place(s, 0, 0, QStringLiteral("track"), 7);
    TMS::place(s, 1, 0, QStringLiteral("track"), TMS::progress_at(1, 10));
  };
  ls[4].rolls = {{3, 1}};
  ls[4].steps = {
      card(QStringLiteral("CASAS FICHA"),
           QStringLiteral("As Fichas (a Ficha de partida, a Ficha 10 e a Ficha 15) são seguras: levam duas peças "
                          "e ninguém é capturado lá.")),
      roll(ROLL_HINT),
      move(QStringLiteral("Joga o 3 para parares na Ficha, ao lado do adversário."), pieces({0}),
           seen_event(QStringLiteral("MOVE")), {{"value", 3}}),
      card(QStringLiteral("NINGUÉM FOI CAPTURADO"),
           QStringLiteral("Numa Ficha as duas peças ficam lado a lado: nenhuma é capturada.")),
      move(QStringLiteral("Agora joga o 1."), movable, turn_passed),
  };
  // 6. A full Ficha.
  ls[5].setup = [](GameState& s) {
    // Three cells short of the full Ficha: 12 + 3 = 15 is refused, while 12 + 4 = 16 is open. From
    // 16 the 3 ends on 19, so the same value becomes playable once the 4 is played.
    TMS::place(s, 0, 0, QStringLiteral("track"), 12);
    // Two pieces on the one cell are what make it full. With just one of them there, the 3 could
    // be played first and the lesson would show nothing.
    TMS::place(s, 2, 0, QStringLiteral("track"), TMS::progress_at(2, 15));
    TMS::place(s, 2, 1, QStringLiteral("track"), TMS::progress_at(2, 15));
  };
  ls[5].rolls = {{3, 4}};
  ls[5].steps = {
      card(QStringLiteral("FICHA CHEIA"),
           QStringLiteral("Uma Ficha com duas peças está cheia: nenhum movimento pode acabar lá.")),
      roll(ROLL_HINT),
      move(QStringLiteral("O 3 acabava na Ficha 15, que está cheia. Joga primeiro o 4."), pieces({0}),
           seen_event(QStringLiteral("MOVE")), {{"value", 4}}),
      move(QStringLiteral("Agora já podes jogar o 3."), movable, turn_passed),
  };
  // 7. A block crossed with 6 + 6.
  ls[6].setup = [](GameState& s) {
    // Piece 0 stands before player 1's block, near enough for twelve cells to carry it across: 16
    // + 12 = 28. The 2 and the 3 then take it on to 33.
    TMS::place(s, 0, 0, QStringLiteral("track"), 16);
    // With the other three pieces at X, there is none at home that a 6 could bring in, and piece 0
    // is the only one left to use the dice.
    for (int i = 1; i < 4; ++i) TMS::place(s, 0, i, QStringLiteral("x"));
    // Progress 0 is counted on player 1's own route, so this is that player's starting Ficha. It
    // needs no progress_at, unlike the cells given as track numbers.
    TMS::place(s, 1, 0, QStringLiteral("track"), 0);
    TMS::place(s, 1, 1, QStringLiteral("track"), 0);
  };
  // A pair of sixes is thrown again as a double, with both dice, so the second entry has two
  // values and not one value for each six.
  ls[6].rolls = {{6, 6}, {2, 3}};
  ls[6].steps = {
      card(QStringLiteral("BLOQUEIO"),
           QStringLiteral("Duas peças do mesmo jogador na sua Ficha de partida formam um bloqueio que ninguém "
                          "passa.\n\nSó um 6 + 6, jogado junto como 12 casas de uma peça, o atravessa.")),
      roll(ROLL_HINT),
      roll(QStringLiteral("6 + 6 é um duplo: lança outra vez.")),
      move(QStringLiteral("Toca na tua peça e escolhe o 12 para atravessares o bloqueio."), pieces({0}),
           seen_event(QStringLiteral("BLOCK_CROSSED")), {{"twelve", true}}),
      move(QStringLiteral("Joga o 2 e o 3."), movable, turn_passed),
  };
  // 8. Opening a block of one's own.
  ls[7].setup = [](GameState& s) {
    // Pieces 0 and 1 form the block. Piece 2 on 30 gives the player another piece that could move,
    // which is what makes the rule visible: the 6 still has to be played from the block.
    TMS::place(s, 0, 0, QStringLiteral("track"), 0);
    TMS::place(s, 0, 1, QStringLiteral("track"), 0);
    TMS::place(s, 0, 2, QStringLiteral("track"), 30);
    // Finished rather than at home, so the 6 cannot be spent on entering a piece.
    TMS::place(s, 0, 3, QStringLiteral("x"));
  };
  ls[7].rolls = {{6, 1}, {2}};
  ls[7].steps = {
      card(QStringLiteral("ABRIR O BLOQUEIO"),
           QStringLiteral("Quando tens um bloqueio teu, um 6 tem de mover uma das peças do bloqueio.")),
      roll(ROLL_HINT),
      roll(REROLL_SIX),
      move(QStringLiteral("Joga o 6 com uma das peças do bloqueio."), pieces({0, 1}),
           seen_event(QStringLiteral("MOVE")), {{"value", 6}}),
      move(QStringLiteral("Joga o resto dos dados."), movable, turn_passed),
  };
  // 9. The prison.
  ls[8].setup = [](GameState& s) {
    // Both pieces share player 0's starting Ficha. For player 1 that cell is progress_at(1, 0),
    // somewhere along the route, and not progress 0, which would be that player's own start.
    TMS::place(s, 0, 0, QStringLiteral("track"), 0);
    TMS::place(s, 1, 0, QStringLiteral("track"), TMS::progress_at(1, 0));
  };
  // The 6 is used up by the entry that makes the prisoner. The 2 and the 3 remain for the last
  // step.
  ls[8].rolls = {{6, 2}, {3}};
  ls[8].steps = {
      card(QStringLiteral("PRISÃO"),
           QStringLiteral("Na tua Ficha de partida há uma peça tua e uma do adversário. Se entrares outra peça com "
                          "um 6, a peça do adversário fica presa.")),
      roll(ROLL_HINT),
      roll(REROLL_SIX),
      move(QStringLiteral("Toca numa peça em casa para entrares com o 6."), at_home,
           seen_event(QStringLiteral("PRISON")), {{protocol::field::TYPE, "ENTER"}}),
      card(QStringLiteral("PRESO!"),
           QStringLiteral("A peça do adversário está na tua prisão e só sai de lá com um 6.")),
      move(QStringLiteral("Joga o 2 e o 3."), movable, turn_passed),
  };
  // 10. Freeing a prisoner.
  ls[9].setup = [](GameState& s) {
    // Piece 0 starts as the prisoner. Piece 1 on the track gives the 4 and the 1 a piece to move,
    // and the pieces still at home are why the step requires a RELEASE: the 6 could enter one of
    // them instead.
    TMS::place(s, 0, 0, QStringLiteral("prison"), 0, 1);
    TMS::place(s, 0, 1, QStringLiteral("track"), 20);
  };
  ls[9].rolls = {{6, 4}, {1}};
  ls[9].steps = {
      card(QStringLiteral("LIBERTAR"),
           QStringLiteral("Uma peça presa liberta-se com um 6. Com um 6 podes libertá-la ou entrar uma peça nova.")),
      roll(ROLL_HINT),
      roll(REROLL_SIX),
      move(QStringLiteral("Toca na tua peça presa para a libertares com o 6."), pieces({0}),
           seen_event(QStringLiteral("RELEASE")), {{protocol::field::TYPE, "RELEASE"}}),
      move(QStringLiteral("Joga o resto dos dados."), movable, turn_passed),
  };
  // 11. The corridor and X.
  ls[10].setup = [](GameState& s) {
    // The state "home" is the corridor here, not the house whose pieces at_home highlights. 6 + 4
    // = 10 reaches X exactly. With the 2 played first the piece would be on 8, where a 4 is too
    // much, so the step requires a finishing move.
    TMS::place(s, 0, 0, QStringLiteral("home"), 6);
    // Keeps one piece in play after piece 0 finishes. Without it all four would be at X, the match
    // would be won, and the bonus of 10 and the 2 would have nothing to move.
    TMS::place(s, 0, 1, QStringLiteral("track"), 20);
    TMS::place(s, 0, 2, QStringLiteral("x"));
    TMS::place(s, 0, 3, QStringLiteral("x"));
  };
  ls[10].rolls = {{4, 2}};
  ls[10].steps = {
      card(QStringLiteral("CORREDOR E X"),
           QStringLiteral("Depois da volta, cada peça entra no seu corredor, de I a X. Para chegar ao X precisas do "
                          "número exato ou de menos: da casa VI só servem 1, 2, 3 ou 4.")),
      roll(ROLL_HINT),
      move(QStringLiteral("Joga o 4 com a peça do corredor para chegares ao X."), pieces({0}),
           seen_event(QStringLiteral("FINISH")), {{"finishes", true}}),
      card(QStringLiteral("+10 CASAS!"),
           QStringLiteral("Levar uma peça ao X dá-te 10 casas de bónus para outra peça.")),
      move(QStringLiteral("Joga o bónus de 10 e o 2."), movable, turn_passed),
  };
  // 12. Another lap round the world.
  ls[11].setup = [](GameState& s) { TMS::place(s, 0, 0, QStringLiteral("track"), 72); };
  // No other lesson turns this option on. The step asks for a MOVE with the value 5 and does not
  // look at which of the two ways the player picked.
  ls[11].world_loop = true;
  ls[11].rolls = {{5, 1}};
  ls[11].steps = {
      card(QStringLiteral("GIRAR O MUNDO"),
           QStringLiteral("Com esta opção, à entrada do corredor escolhes entrar ou dar mais uma volta, as vezes que "
                          "quiseres.\n\nNessa volta as peças continuam a capturar e podem ser capturadas.")),
      roll(ROLL_HINT),
      move(QStringLiteral("Joga o 5 com a tua peça e escolhe «ENTRAR» ou «GIRAR O MUNDO»."), pieces({0}),
           seen_event(QStringLiteral("MOVE")), {{"value", 5}}),
      move(QStringLiteral("Agora joga o 1."), movable, turn_passed),
  };
  // 13. The turn time and automatic play.
  ls[12].setup = [](GameState& s) { TMS::place(s, 0, 0, QStringLiteral("track"), 10); };
  // The card's text names the 8 seconds too, so the two must be changed together. No dice are
  // forced, as the player is meant to let the time run out.
  ls[12].turn = 8;
  // The order of the two waits matters. The second holds while automatic play is off, which is
  // already so at the start, so placed first it would be done before the time had run out.
  ls[12].steps = {
      card(QStringLiteral("TEMPO"),
           QStringLiteral("Cada jogada tem 20 segundos, que vês como água no teu avatar. Aqui tens só 8 segundos, "
                          "para veres o que acontece quando o tempo acaba.")),
      wait(QStringLiteral("Espera sem tocar em nada e vê o tempo a acabar."), QStringLiteral("avatar"),
           [](TutorialGuide& g) { return g.auto_on(); }),
      wait(QStringLiteral("O tempo acabou e o AUTOMÁTICO joga por ti. Toca em AUTOMÁTICO para o desligares."),
           QStringLiteral("auto"), [](TutorialGuide& g) { return !g.auto_on(); }),
  };
  // 14. Gifts.
  ls[13].steps = {
      card(QStringLiteral("PRESENTES"),
           QStringLiteral("Toca no círculo de presente ao lado do avatar de um jogador para lhe colares um presente. "
                          "Numa partida custa moedas (aqui é grátis) e fica até alguém o trocar.")),
      wait(QStringLiteral("Toca no presente ao lado do avatar de um adversário e escolhe um."), QStringLiteral("gift"),
           [](TutorialGuide& g) { return g.gift_done(); }),
  };
  // 15. Who wins.
  ls[14].steps = {
      card(QStringLiteral("QUEM GANHA"),
           QStringLiteral("Ganha quem levar primeiro todas as peças ao X. Nas partidas a quatro, o jogo continua até "
                          "haver um 1.º e um 2.º lugar.")),
      card(QStringLiteral("PRONTO!"),
           QStringLiteral("Já conheces todas as regras. A seguir vem uma partida online a sério, com a aposta mais "
                          "baixa.")),
  };
  // The gift lesson cannot hold up the rest, since gift_done also holds where no gift can be sent.
  // The last lesson has cards alone and ends with their button.
  return ls;
}

}  // namespace zbk
