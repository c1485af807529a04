/*
 * Checks what identifies a character on every machine in a room: object and nicknames, skin,
 * emoticon, creation data and score. Most tests spawn a character on its owner's machine, step the
 * world so that the room's messages arrive, and then compare the owner's object with the copy that
 * CopyOn finds on another machine. Reading a copy before such a step would test the delivery time
 * and not the rule. The empty pool and skin tests need one machine, as nothing there has to
 * travel.
 */
#include <gtest/gtest.h>

#include "CharacterWorld.h"
#include "engine/Machine.h"
#include "engine/render/MeshRenderer.h"
#include "game/character/CharacterEmoticon.h"
#include "game/character/CharacterName.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterSkin.h"
#include "game/character/SkinApplier.h"
#include "game/hud/FloatingHud.h"
#include "game/hud/KillFeed.h"
#include "game/match/PickNickNameManager.h"

namespace quillet {
namespace {

// Lists the children in their order under the node, so comparing the result with a vector checks
// the order of the parts as well as their names.
std::vector<std::string> PartNames(Transform* node) {
    std::vector<std::string> out;
    for (Transform* c : node->children()) out.push_back(c->gameObject().name());
    return out;
}

TEST(CharacterIdentity, NamesSlotsAndTheLeaveLine) {
    CharacterWorld w{{.machines = 2}};
    CharacterState* hero = w.Spawn(1, 0);
    CharacterState* bot = w.Spawn(0, 2);
    w.StepSeconds(0.3);
    // The object names contain the room's member IDs, which are read here because they need not
    // equal the machine indexes 0 and 1.
    int m0 = w.member(0).id(), m1 = w.member(1).id();
    CharacterState* heroCopy = w.CopyOn(0, *hero);
    CharacterState* botCopy = w.CopyOn(1, *bot);
    ASSERT_TRUE(heroCopy && botCopy);
    EXPECT_EQ(hero->gameObject().name(), "Character (Local, " + std::to_string(m1) + ")");
    EXPECT_EQ(heroCopy->gameObject().name(), "Character (Remote, " + std::to_string(m1) + ")");
    EXPECT_EQ(bot->gameObject().name(),
              "Character (Local AI, 2 (Of player " + std::to_string(m0) + "))");
    EXPECT_EQ(botCopy->gameObject().name(),
              "Character (Remote AI, 2 (Of player " + std::to_string(m0) + "))");
    EXPECT_EQ(heroCopy->characterName->NickName(), "player1");
    EXPECT_EQ(heroCopy->characterName->Identifier(), std::to_string(m1));
    // The member must lead to the copy on the machine that asks, not to the owner's own object.
    EXPECT_EQ(w.MemberSeenBy(0, 1).characterObject(), &heroCopy->gameObject());
    auto* hud = w.machine(0).Instance<FloatingHud>();
    for (auto item :
         {FloatingHud::Item::Name, FloatingHud::Item::Bars, FloatingHud::Item::Emoticon})
        EXPECT_TRUE(hud->Has(item, heroCopy->gameObject()));

    // Member 1 leaves: member 0 prints the leave line for its hero and drops its HUD items.
    w.room(1).LeaveRoom();
    w.StepSeconds(0.5);
    const auto& lines = w.Feed(0).lines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "player1 left the match.");
    EXPECT_TRUE(hud->items.size() == 3u);  // the bot's three items are left
}

TEST(CharacterIdentity, EveryMachineShowsTheNamesTheBotsOwnerDrewInEveryLife) {
    CharacterWorld w{{.machines = 3,
                      .botNames = {"Ajax#6305", "Blitz#3471", "Cobalt#7468", "Dagger#1791",
                                   "Ember#1001", "Flint#2002"}}};
    std::vector<CharacterState*> bots;
    for (int id = 1; id <= 3; ++id) bots.push_back(w.Spawn(0, id));
    w.StepSeconds(1.5);
    // Takes the owner's name as the truth and compares it with the copies. It starts at machine 1
    // because machine 0 owns the bots.
    auto agree = [&](const char* when) {
        for (CharacterState* bot : bots) {
            const std::string name = bot->characterName->NickName();
            EXPECT_FALSE(name.empty()) << when;
            for (int j = 1; j < 3; ++j) {
                CharacterState* copy = w.CopyOn(j, *bot);
                ASSERT_NE(copy, nullptr) << when;
                EXPECT_EQ(copy->characterName->NickName(), name)
                    << when << ": bot " << bot->characterID << " on machine " << j;
            }
        }
    };
    agree("at creation");
    EXPECT_NE(bots[0]->characterName->NickName(), bots[1]->characterName->NickName());
    // 500 is more than a bot's HP, so each one dies. No character here has ID 9, so nobody in the
    // room is the killer.
    for (CharacterState* bot : bots)
        bot->characterHealth->ReceiveAttack(w.member(0), 9, 500, AttackMethod::EXPLOSION,
                                            vec3::zero);
    w.StepSeconds(5.5);  // a new life, and a new name each
    ASSERT_EQ(bots[0]->CurrentState(), CharacterStateType::ALIVE);
    agree("after a respawn");
    // Two rounds of draws on the owner's machine must leave all six names in the lists of the
    // others.
    for (int j = 1; j < 3; ++j)
        EXPECT_EQ(PickNickNameManager::Instance(w.machine(j))->nickNameList.size(), 6u);
}

TEST(CharacterIdentity, ABotThatComesBackAfterTheFightKeepsItsName) {
    // Killed as the fight ends, it comes back after it: a new name then would still be on its
    // way to the others while they write down the final standings.
    CharacterWorld w{
        {.machines = 2, .botNames = {"Ajax#6305", "Blitz#3471", "Cobalt#7468", "Dagger#1791"}}};
    CharacterState* bot = w.Spawn(0, 1);
    w.StepSeconds(1.5);
    const std::string name = bot->characterName->NickName();
    ASSERT_FALSE(name.empty());
    bot->characterHealth->ReceiveAttack(w.member(0), 9, 500, AttackMethod::EXPLOSION, vec3::zero);
    w.StepSeconds(0.5);
    // The phase has to change between death and respawn. If the bot were alive again already, the
    // test would no longer cover a return after the fight.
    ASSERT_NE(bot->CurrentState(), CharacterStateType::ALIVE);
    w.SetPhase(TimerModeType::ENDING);
    w.StepSeconds(5.5);
    ASSERT_EQ(bot->CurrentState(), CharacterStateType::ALIVE);
    EXPECT_EQ(bot->characterName->NickName(), name);
    CharacterState* copy = w.CopyOn(1, *bot);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->characterName->NickName(), name);
}

TEST(CharacterIdentity, AnEmptyPoolLeavesTheBotNamelessAndThePoolClean) {
    CharacterWorld w{{.botNames = {}}};
    CharacterState* bot = w.Spawn(0, 1);
    EXPECT_EQ(bot->characterName->NickName(), "");
    // Handing back a name the pool never gave must not add an entry to the list.
    bot->characterName->ReturnNickname();
    EXPECT_TRUE(w.machine(0).Instance<PickNickNameManager>()->nickNameList.empty());
}

TEST(CharacterIdentity, SkinsComeFromTheirResourcesAndReplaceEachOther) {
    CharacterWorld w{{}};
    Machine& m = w.machine(0);
    CharacterInstantiationData data;
    data.skin["skinName"] = "skin_007_01";
    CharacterState* hero = w.Spawn(0, 0, {0, 0, 0}, data);
    auto* applier = hero->characterSkin->skinApplier.get();
    ASSERT_NE(applier, nullptr);
    auto* body = applier->gameObject().GetComponent<MeshRenderer>();
    EXPECT_EQ(body->mesh, "hero_007");
    EXPECT_EQ(body->color, (Color{1.0f, 128 / 255.0f, 0.0f, 1.0f}));
    // The skin name in the creation data has already been applied by the spawn, so mesh, color and
    // parts can be read without a step.
    EXPECT_EQ(PartNames(applier->headNode.get()), std::vector<std::string>{"Horns_parts"});
    EXPECT_EQ(PartNames(applier->backNode.get()),
              (std::vector<std::string>{"Cape_parts", "Quiver_parts"}));

    // The second skin has horns but nothing for the back. The cape and quiver must go, which shows
    // that parts are replaced and not added to the earlier ones.
    applier->ApplySkin("skin_008_01");
    EXPECT_EQ(body->mesh, "hero_007");  // no mesh: the body stays
    EXPECT_EQ(PartNames(applier->headNode.get()), std::vector<std::string>{"Horns_parts"});
    EXPECT_TRUE(PartNames(applier->backNode.get()).empty());

    // An empty name changes nothing; names that are not plain names or files are refused.
    for (const char* bad : {"", "../templates/Character", "skin_broken", "skin_999_01"}) {
        // The horns of the last good skin must survive each bad name, so a name has to be refused
        // before the old parts are removed.
        applier->ApplySkin(bad);
        EXPECT_EQ(PartNames(applier->headNode.get()), std::vector<std::string>{"Horns_parts"})
            << bad;
    }
    EXPECT_TRUE(m.log().Contains("is not a skin name"));
}

TEST(CharacterIdentity, OneEmoticonAtATimeOnEveryMachine) {
    CharacterWorld w{{.machines = 2}};
    CharacterState* hero = w.Spawn(0, 0);
    w.StepSeconds(0.3);
    auto* mine = hero->GetComponent<CharacterEmoticon>();
    auto* copy = w.CopyOn(1, *hero)->GetComponent<CharacterEmoticon>();
    // Sent first on purpose: if a copy could set an emoticon, SAD would be showing and HAPPY would
    // be turned away.
    copy->SetEmoticon(EmoticonType::SAD);  // not the owner: nothing
    mine->SetEmoticon(EmoticonType::HAPPY);
    mine->SetEmoticon(EmoticonType::ANGRY);  // one shows already: nothing
    w.StepSeconds(0.3);
    EXPECT_EQ(mine->CurrentEmoticon(), EmoticonType::HAPPY);
    EXPECT_EQ(copy->CurrentEmoticon(), EmoticonType::HAPPY);
    // 3.6 s after it was set the emoticon has run out, which frees the place for the next one.
    // SURPRISED then shows on the owner at once, without a step.
    w.StepSeconds(3.3);
    EXPECT_EQ(mine->CurrentEmoticon(), EmoticonType::NONE);
    mine->SetEmoticon(EmoticonType::SURPRISED);
    EXPECT_EQ(mine->CurrentEmoticon(), EmoticonType::SURPRISED);
}

TEST(CharacterIdentity, MalformedCreationDataIsReadAsEmptyAndNamed) {
    CharacterWorld w{{.machines = 2}};
    // A member sends a character whose data has the wrong shapes.
    GameObject* o = w.room(1).Instantiate(
        "Character", {0, 0, 0}, kIdentity, 0,
        {room::Value(int32_t{5}), room::Value(room::TextMap{{"bonus_hp", room::Value("lots")}}),
         room::Value("seven")});
    // Wrong shapes must not stop the creation: the character still appears, and its data counts as
    // empty.
    ASSERT_NE(o, nullptr);
    w.StepSeconds(0.3);
    // The sender's own machine is checked too, since it reads the same data. A maximum of 100
    // means that the text given for bonus_hp added nothing.
    for (int m = 0; m < 2; ++m) {
        CharacterState* c = CharacterState::GetCharacterWithPlayerAndCharacterId(
            w.machine(m), w.MemberSeenBy(m, 1), 0);
        ASSERT_NE(c, nullptr) << m;
        EXPECT_EQ(c->characterHealth->maxHP, 100);
        EXPECT_TRUE(w.machine(m).log().Contains("element 0 (skin) is not a text map"));
    }
}

TEST(CharacterScores, DefaultsThenTheOwnersWritesOneKeyAtATime) {
    CharacterWorld w{{.machines = 2}};
    CharacterState* bot = w.Spawn(0, 1);
    w.StepSeconds(0.3);
    CharacterScore* copy = w.CopyOn(1, *bot)->characterScore.get();
    EXPECT_EQ(copy->Score(), 0);
    EXPECT_EQ(copy->Elo(), 1500);
    EXPECT_EQ(copy->BeadCount(), 0);
    // Score and beads are written under separate keys. Each write must reach the copy without
    // disturbing the other value: beads stay 0 after the first, and the score stays 50 after the
    // second.
    bot->characterScore->SetScore(50);
    w.StepSeconds(0.3);
    EXPECT_EQ(copy->Score(), 50);
    EXPECT_EQ(copy->BeadCount(), 0);
    bot->characterScore->SetBeadCount(7);
    w.StepSeconds(0.3);
    EXPECT_EQ(copy->BeadCount(), 7);
    EXPECT_EQ(copy->Score(), 50);
}

}  // namespace
}  // namespace quillet
