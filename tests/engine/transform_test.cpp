/*
 * Checks how transforms combine through a hierarchy and how that hierarchy is edited. Each test
 * builds a few named objects, links them with SetParent and compares local values, which belong to
 * one transform, with world values, which depend on all its parents. The flag given to SetParent
 * decides which of the two survives the move.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/game_object.h"
#include "engine_fixture.h"

namespace orv::test {
namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;

class TransformTest : public EngineTest {};

// Rotations leave rounding errors, so computed vectors are compared by distance and not for
// equality.
MATCHER_P(Near, expected, "") { return Vector3::Distance(arg, expected) < 1e-4f; }

TEST_F(TransformTest, WorldValuesCombineScaleRotationAndPositionOfEveryParent) {
  auto root = GameObject::Create("root")->transform();
  auto mid = GameObject::Create("mid")->transform();
  auto leaf = GameObject::Create("leaf")->transform();
  mid->SetParent(root, false);
  leaf->SetParent(mid, false);
  root->SetLocalPosition({10, 0, 0});
  root->SetLocalScale({2, 2, 2});
  mid->SetLocalRotation(Quaternion::Euler(0, 0, 90));
  mid->SetLocalPosition({0, 1, 0});
  leaf->SetLocalPosition({1, 0, 0});

  // leaf (1,0,0) → turned 90° about z → (0,1,0) + (0,1,0) = (0,2,0) → ×2 + (10,0,0).
  EXPECT_THAT(leaf->position(), Near(Vector3(10, 4, 0)));
  EXPECT_THAT(leaf->lossyScale(), Near(Vector3(2, 2, 2)));
  EXPECT_THAT(leaf->right(), Near(Vector3(0, 1, 0)));
  // The inverse undoes only the root's own values: (10,4,0) − (10,0,0) = (0,4,0), halved to
  // (0,2,0).
  EXPECT_THAT(root->InverseTransformPoint(leaf->position()), Near(Vector3(0, 2, 0)));

  leaf->SetPosition({0, 0, 0});
  EXPECT_THAT(leaf->position(), Near(Vector3(0, 0, 0)));
  // Setting the world position solves for the local one, from the root inwards: (−10,0,0) / 2 =
  // (−5,0,0), minus mid's (0,1,0) = (−5,−1,0), turned back by 90° = (−1,5,0).
  EXPECT_THAT(leaf->localPosition(), Near(Vector3(-1, 5, 0)));
}

TEST_F(TransformTest, SetParentKeepsWorldValuesOrLocalValues) {
  auto parent = GameObject::Create("parent")->transform();
  parent->SetLocalPosition({5, 5, 0});
  parent->SetLocalScale({2, 4, 1});
  parent->SetLocalRotation(Quaternion::Euler(0, 0, 90));

  auto stays = GameObject::Create("stays")->transform();
  stays->SetLocalPosition({1, 2, 3});
  stays->SetLocalScale({2, 2, 2});
  ASSERT_TRUE(stays->SetParent(parent, true));
  EXPECT_THAT(stays->position(), Near(Vector3(1, 2, 3)));
  // The world scale is divided by the parent's axis by axis, without regard to the rotation: 2/2,
  // 2/4, 2/1.
  EXPECT_THAT(stays->localScale(), Near(Vector3(1, 0.5f, 2)));
  EXPECT_LT(Quaternion::Angle(stays->rotation(), Quaternion::identity()), 0.01f);

  auto keeps_local = GameObject::Create("local")->transform();
  keeps_local->SetLocalPosition({1, 0, 0});
  keeps_local->SetParent(parent, false);
  // Exact equality holds here because the local value is left untouched by the move.
  EXPECT_EQ(keeps_local->localPosition(), Vector3(1, 0, 0));
  // (1,0,0) scaled to (2,0,0), turned by 90° to (0,2,0), plus (5,5,0).
  EXPECT_THAT(keeps_local->position(), Near(Vector3(5, 7, 0)));

  // Leaving the parent multiplies the scale back in, so the round trip ends at the values it
  // started from.
  stays->SetParent(nullptr, true);
  EXPECT_THAT(stays->position(), Near(Vector3(1, 2, 3)));
  EXPECT_THAT(stays->localScale(), Near(Vector3(2, 2, 2)));
}

TEST_F(TransformTest, ParentCyclesAreRefused) {
  LogCapture log;
  auto a = GameObject::Create("a")->transform();
  auto b = GameObject::Create("b")->transform();
  b->SetParent(a);
  EXPECT_FALSE(a->SetParent(b));
  EXPECT_FALSE(a->SetParent(a));
  // A refused SetParent returns false, logs one error and leaves the links as they were.
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(b->parent(), a);
  EXPECT_EQ(log.Errors().size(), 2u);
}

TEST_F(TransformTest, ChildrenByIndexNamePathAndSiblingOrder) {
  auto root = GameObject::Create("root")->transform();
  std::vector<std::shared_ptr<engine::Transform>> kids;
  for (const char* name : {"x", "y", "z"}) {
    kids.push_back(GameObject::Create(name)->transform());
    kids.back()->SetParent(root);
  }
  auto deep = GameObject::Create("deep")->transform();
  deep->SetParent(kids[1]);

  EXPECT_EQ(root->childCount(), 3);
  EXPECT_EQ(root->GetChild(2), kids[2]);
  // An index past the last child gives null and no exception.
  EXPECT_EQ(root->GetChild(3), nullptr);
  EXPECT_EQ(root->Find("y/deep"), deep);
  EXPECT_EQ(root->Find("deep"), nullptr) << "Find follows a path of direct children";
  EXPECT_EQ(deep->root(), root);
  EXPECT_TRUE(deep->IsChildOf(*root));
  EXPECT_FALSE(root->IsChildOf(*deep));

  kids[2]->SetAsFirstSibling();
  EXPECT_EQ(root->GetChild(0), kids[2]);
  // Moving z to the front shifts the others up: z, x, y. Moving it to the end restores x, y, z.
  EXPECT_EQ(kids[0]->GetSiblingIndex(), 1);
  kids[2]->SetAsLastSibling();
  EXPECT_EQ(kids[2]->GetSiblingIndex(), 2);
}

TEST_F(TransformTest, ReparentingUnderAnInactiveParentDeactivatesInHierarchy) {
  auto parent = GameObject::Create("parent");
  parent->SetActive(false);
  auto child = GameObject::Create("child");
  child->transform()->SetParent(parent->transform());
  // The object's own flag stays set; only the state derived from its parents changes, so leaving
  // the inactive parent is enough to bring it back.
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  child->transform()->SetParent(nullptr);
  EXPECT_TRUE(child->activeInHierarchy());
}

}  // namespace
}  // namespace orv::test
