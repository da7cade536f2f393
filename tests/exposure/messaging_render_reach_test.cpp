// What scripts reach of cloud messaging, materials and the shader render proxy.

#include <gtest/gtest.h>

#include <string>

#include "exposure_test_support.h"

namespace {

using orv::test::ExposedLuaTest;

// Checks from Lua which messaging and rendering classes exist, then uses a few of them on real
// engine objects. The messaging part attaches a behaviour to live, missing and destroyed objects;
// the rendering part follows a sprite renderer's material from the shared default to its own
// instance. Scripts leave their objects in globals that later expressions in the same test read.
class MessagingRenderReachTest : public ExposedLuaTest {};

TEST_F(MessagingRenderReachTest, TheListedClassesAreThereTheOthersAreNot) {
  for (const char* name : {"LuaCloudMessagingBehaviour", "CloudMessagingSolutionState",
                           "Billiards.BilliardsRenderProxy", "Engine.Material", "Engine.Renderer", "Engine.Shader"})
    EXPECT_EQ(Eval<std::string>(std::string("type(") + name + ")"), "table") << name;
  for (const char* name : {"FirebaseCloudMessagingSolution", "CloudMessagingSolutionFactory", "ICloudMessagingSolution",
                           "PushChannel", "PushServiceSettings", "Billiards.BallShader"})
    EXPECT_TRUE(Eval<bool>(std::string(name) + " == nil")) << name;
}

TEST_F(MessagingRenderReachTest, TheStatesHaveTheirValues) {
  // All values are formatted in one call, so a single comparison pins the numbering, which starts
  // at -1.
  EXPECT_EQ(Eval<std::string>("string.format('%d %d %d %d %d %d', CloudMessagingSolutionState.NONE, "
                              "CloudMessagingSolutionState.NOT_READY, CloudMessagingSolutionState.NOT_AVAILABLE, "
                              "CloudMessagingSolutionState.CHECKING, CloudMessagingSolutionState.INITIALIZING, "
                              "CloudMessagingSolutionState.INITIALIZED)"),
            "-1 0 1 2 3 4");
}

TEST_F(MessagingRenderReachTest, ABehaviourNeedsALiveObject) {
  EXPECT_TRUE(Eval<bool>("LuaCloudMessagingBehaviour.Create(nil, {}) == nil"));
  // DestroyImmediate takes effect at once, so no frame has to run before the next check. The Lua
  // variable still holds the object, which must count as nil for Create.
  Run("dead = Engine.GameObject('dead') Engine.Object.DestroyImmediate(dead)");
  EXPECT_TRUE(Eval<bool>("LuaCloudMessagingBehaviour.Create(dead, {}) == nil"));
  // A table without the functions is fine: nothing is called.
  Run("holder = Engine.GameObject('holder') b = LuaCloudMessagingBehaviour.Create(holder, {})");
  // This is the value of CloudMessagingSolutionState.NONE.
  EXPECT_EQ(Eval<int>("b:GetSolutionState()"), -1);
  EXPECT_TRUE(Eval<bool>("holder:GetComponent(LuaCloudMessagingBehaviour) ~= nil"));
}

TEST_F(MessagingRenderReachTest, SpriteRenderersAreRenderers) {
  Run("go = Engine.GameObject('ball') r = go:AddComponent(Engine.SpriteRenderer)");
  EXPECT_EQ(Eval<std::string>("r.sharedMaterial.shader.name"), "Sprites/Default");
  // Constructing a Material from another makes a new one with its own id.
  EXPECT_TRUE(Eval<bool>("r.material:GetInstanceID() ~= Engine.Material(r.sharedMaterial):GetInstanceID()"));
  // Reading material gives the renderer its own instance, and from then on sharedMaterial returns
  // that instance too.
  EXPECT_TRUE(Eval<bool>("r.material:GetInstanceID() == r.sharedMaterial:GetInstanceID()"))
      << "its own material is what it draws with";
  EXPECT_EQ(Eval<std::string>("Engine.Shader.Find('Orv/Ball').name"), "Orv/Ball");
}

}  // namespace
