// The billiards simulation's classes, in the table "Billiards": vectors and
// matrices, the table and its configuration, balls, the collision primitives
// and the collision engine. The ball renderer adds its own members to
// TableData, LogicalBall and BilliardsTool from its registration.

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "billiards/BallEngineConfig.h"
#include "billiards/BallLists.h"
#include "billiards/BilliardsTool.h"
#include "billiards/Collision.h"
#include "billiards/CollisionData.h"
#include "billiards/CollisionEngine.h"
#include "billiards/Common.h"
#include "billiards/LogicalBall.h"
#include "billiards/Matrix3D.h"
#include "billiards/Number2D.h"
#include "billiards/Number3D.h"
#include "billiards/Rectangle.h"
#include "billiards/TableData.h"
#include "binding/lua_error.h"
#include "binding/namespace.h"
#include "exposure/Exposure.h"
#include "exposure/ObjectField.h"

namespace exposure {
namespace {

using Billiards::BallEngineConfig;
using Billiards::BilliardsTool;
using Billiards::Collision;
using Billiards::CollisionData;
using Billiards::CollisionDataList;
using Billiards::CollisionEngine;
using Billiards::Common;
using Billiards::LogicalBall;
using Billiards::LogicalBallList;
using Billiards::Matrix3D;
using Billiards::Number2D;
using Billiards::Number2DList;
using Billiards::Number3D;
using Billiards::Rectangle;
using Billiards::TableData;

// Copies a two-dimensional array into nested vectors, row by row, converting each element to T. A
// 2 by 3 array gives two vectors of three elements. The result shares no memory with the source.
template <class T>
std::vector<std::vector<T>> Rows(const auto& array) {
  std::vector<std::vector<T>> rows;
  for (const auto& row : array) rows.emplace_back(std::begin(row), std::end(row));
  return rows;
}

// The lists a script handed to each engine through Init. The engine
// dereferences every entry of them, and a script can put nil into a live list
// at any time (list[3] = nil), so every engine call made from a script checks
// them first and raises a Lua error where the engine would crash. An entry
// keeps its lists until its engine is gone and the entry is next looked at.
struct ScriptLists {
  // Weak, so that this record does not keep an engine alive. Once it has expired, the record
  // belongs to a dead engine, even if a new one sits at the same address.
  std::weak_ptr<const CollisionEngine> engine;
  // Shared with the script, not copied: the checks look at the live list, including entries
  // changed after Init.
  std::shared_ptr<const LogicalBallList> balls;
  std::shared_ptr<const Number2DList> pockets;
  std::shared_ptr<const Number2DList> vertex;
};

// Main thread only, as the engine itself.
std::unordered_map<const CollisionEngine*, ScriptLists>& ListsByEngine() {
  // Created on the first call and shared by all engines. The key is only an address, so a lookup
  // must also check that the stored weak pointer has not expired.
  static std::unordered_map<const CollisionEngine*, ScriptLists> lists;
  return lists;
}

// Records the lists for one engine before its Init runs. Calling Init again on the same engine
// replaces the earlier record, so the checks follow the latest lists.
void RememberLists(const std::shared_ptr<CollisionEngine>& engine, const std::shared_ptr<LogicalBallList>& balls,
                   const std::shared_ptr<Number2DList>& pockets, const std::shared_ptr<Number2DList>& vertex) {
  auto& lists = ListsByEngine();
  // Sweeps out the records of dead engines. Without this, each engine that was created and dropped
  // would leave its lists in the map, unless a later engine at the same address happened to clear
  // them.
  std::erase_if(lists, [](const auto& entry) { return entry.second.engine.expired(); });
  // An engine without a shared owner cannot be told apart from a later one at
  // the same address; it goes unchecked.
  if (std::weak_ptr<const CollisionEngine>(engine).expired()) return;
  lists[engine.get()] = ScriptLists{engine, balls, pockets, vertex};
}

// Stops at the first empty entry and names its position, counted from 0: if the fourth ball is
// missing, the message is "the ball list holds nil at index 3". An empty list passes.
template <class List>
void CheckNoNil(const List& list, const char* listName) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i]) throw std::invalid_argument(std::string(listName) + " holds nil at index " + std::to_string(i));
  }
}

// Called at the start of every engine method that scripts can run after Init. It walks all three
// lists each time, because a script may have changed them since the previous call, so its cost
// grows with their total length.
void CheckLists(const CollisionEngine& engine) {
  auto& lists = ListsByEngine();
  const auto it = lists.find(&engine);
  // No record means that Init has not been called from a script or that the engine had no shared
  // owner; there is nothing to check against.
  if (it == lists.end()) return;
  // The engine at this address is alive (it is being called): an expired
  // entry belonged to an earlier one.
  if (it->second.engine.expired()) {
    lists.erase(it);
    return;
  }
  // The list pointers themselves need no null test: the Init binding refuses nil lists before it
  // records them.
  CheckNoNil(*it->second.balls, "the ball list");
  CheckNoNil(*it->second.pockets, "the pocket list");
  CheckNoNil(*it->second.vertex, "the cushion point list");
}

// An event's ball index, in the script's words rather than the standard
// library's; -1 for ballB is a cushion.
void CheckBallIndex(const CollisionEngine& engine, int index, bool cushionAllowed) {
  // Looks the record up without testing for expiry, so call CheckLists first; that removes a stale
  // one.
  const auto it = ListsByEngine().find(&engine);
  if (it == ListsByEngine().end() || (cushionAllowed && index == -1)) return;
  // Read on every call, since the script may have lengthened or shortened the list. With 16 balls,
  // 0 to 15 pass and 16 raises "ball index 16 out of range (16 balls)". A -1 passes only where a
  // cushion is allowed.
  const std::size_t count = it->second.balls->size();
  if (index < 0 || static_cast<std::size_t>(index) >= count)
    throw std::out_of_range("ball index " + std::to_string(index) + " out of range (" + std::to_string(count) +
                            " balls)");
}

// Binds the value classes directly to their C++ members. The registered strings are the script
// interface and are case-sensitive: the 2D vector has minusEq where the 3D one has MinusEq, and
// Number3D has both Normalise and Normalize. Making them uniform would break scripts that use the
// present names.
void RegisterVectors(const binding::Namespace& ns) {
  ns.Class<Number2D>("Number2D")
      .Constructor<double, double>()
      .StaticField("RADTODEG", &Number2D::RADTODEG)
      .StaticField("DEGTORAD", &Number2D::DEGTORAD)
      .Field("x", &Number2D::x)
      .Field("y", &Number2D::y)
      .Method("Reset", &Number2D::Reset)
      .Method("CopyTo", &Number2D::CopyTo)
      .Method("CopyFrom", &Number2D::CopyFrom)
      .Method("Clone", &Number2D::Clone)
      .Method("Add", &Number2D::Add)
      .Method("PlusEq", &Number2D::PlusEq)
      .Method("minusEq", &Number2D::minusEq)
      .Method("MultiplyEq", &Number2D::MultiplyEq)
      .Method("Scale", &Number2D::Scale)
      .Method("DivideEq", &Number2D::DivideEq)
      .Method("Reverse", &Number2D::Reverse)
      .Method("Normalise", &Number2D::Normalise)
      .Method("Rotate", &Number2D::Rotate)
      .Method("Angle", &Number2D::Angle)
      .Property("ModuloSquared", &Number2D::ModuloSquared)
      .Property("Modulo", &Number2D::Modulo)
      .Property("Length", &Number2D::Length)
      .Method("IsModuloGreaterThan", &Number2D::IsModuloGreaterThan)
      .Method("IsModuloEqualTo", &Number2D::IsModuloEqualTo)
      .Method("IsModuloLessThan", &Number2D::IsModuloLessThan)
      .StaticFunction("Dot", &Number2D::Dot)
      .StaticFunction("Cross", &Number2D::Cross);

  // ZERO is bound as a property that calls Number3D::ZERO() on each read, unlike the conversion
  // factors, which are static fields.
  ns.Class<Number3D>("Number3D")
      .Constructor<double, double, double>()
      .StaticField("toDEGREES", &Number3D::toDEGREES)
      .StaticField("toRADIANS", &Number3D::toRADIANS)
      .Field("z", &Number3D::z)
      .Field("x", &Number3D::x)
      .Field("y", &Number3D::y)
      .Method("Reset", &Number3D::Reset)
      .Method("CopyTo", &Number3D::CopyTo)
      .Method("CopyFrom", &Number3D::CopyFrom)
      .Method("Clone", &Number3D::Clone)
      .Method("Add", &Number3D::Add)
      .Method("PlusEq", &Number3D::PlusEq)
      .Method("MinusEq", &Number3D::MinusEq)
      .Method("MultiplyEq", &Number3D::MultiplyEq)
      .Method("Reverse", &Number3D::Reverse)
      .Method("Normalise", &Number3D::Normalise)
      .Method("Normalize", &Number3D::Normalize)
      .Method("RotateX", &Number3D::RotateX)
      .Method("RotateY", &Number3D::RotateY)
      .Method("RotateZ", &Number3D::RotateZ)
      .Property("Modulo", &Number3D::Modulo)
      .Property("ModuloSquared", &Number3D::ModuloSquared)
      .Method("IsModuloGreaterThan", &Number3D::IsModuloGreaterThan)
      .Method("IsModuloEqualTo", &Number3D::IsModuloEqualTo)
      .Method("IsModuloLessThan", &Number3D::IsModuloLessThan)
      .StaticProperty("ZERO", [] { return Number3D::ZERO(); })
      .StaticFunction("Sub", &Number3D::Sub)
      .StaticFunction("AddEp", &Number3D::AddEp)
      .StaticFunction("Scale", &Number3D::Scale)
      .StaticFunction("Unit", &Number3D::Unit)
      .StaticFunction("Dot", &Number3D::Dot)
      .StaticFunction("Cross",
                      [](const Number3D& v, const Number3D& w, std::optional<std::shared_ptr<Number3D>> targetN) {
                        // The target is optional for scripts. Leaving it out and passing an empty
                        // pointer both reach Cross as nullptr, so Cross has a single case for "no
                        // target".
                        return Number3D::Cross(v, w, targetN.value_or(nullptr));
                      });

  ns.Class<Matrix3D>("Matrix3D")
      .Constructor<>()
      .Field("n31", &Matrix3D::n31)
      .Field("n21", &Matrix3D::n21)
      .Field("n11", &Matrix3D::n11)
      .Field("n23", &Matrix3D::n23)
      .Field("n13", &Matrix3D::n13)
      .Field("n32", &Matrix3D::n32)
      .Field("n22", &Matrix3D::n22)
      .Field("n12", &Matrix3D::n12)
      .Field("n33", &Matrix3D::n33)
      .Method("Reset", &Matrix3D::Reset)
      .Method("CopyTo", &Matrix3D::CopyTo)
      .Method("CopyFrom", &Matrix3D::CopyFrom)
      .Method("Clone", &Matrix3D::Clone)
      .Method("Multiply", &Matrix3D::Multiply)
      .Method("Add", &Matrix3D::Add)
      .Method("RotationMatrix", &Matrix3D::RotationMatrix);

  ns.Class<Common>("Common")
      .Constructor<>()
      .StaticField("useDEGREES", &Common::useDEGREES)
      .StaticField("toRADIANS", &Common::toRADIANS)
      .StaticField("toDEGREES", &Common::toDEGREES);
}

// Registers the table's geometry, its constants and its working data. These differ in what a
// script can change: the arrays of BallEngineConfig are copies, while the lists of TableData are
// live. The TableData properties have no setter, so a script can alter a list's contents but
// cannot put another list in its place.
void RegisterTable(const binding::Namespace& ns) {
  ns.Class<Rectangle>("Rectangle")
      .Constructor<double, double, double, double>()
      .Field("x", &Rectangle::x)
      .Field("y", &Rectangle::y)
      .Field("width", &Rectangle::width)
      .Field("height", &Rectangle::height)
      .Field("top", &Rectangle::top)
      .Field("bottom", &Rectangle::bottom)
      .Field("right", &Rectangle::right)
      .Field("left", &Rectangle::left)
      .Method("ContainsPoint", &Rectangle::ContainsPoint);

  // The arrays cross as new lists of rows on every read: scripts cannot
  // change the table's geometry through them.
  ns.Class<BallEngineConfig>("BallEngineConfig")
      .StaticField("BALL_COUNT", &BallEngineConfig::BALL_COUNT)
      .StaticField("BALL_RADIUS", &BallEngineConfig::BALL_RADIUS)
      .StaticField("TABLE_RECT", &BallEngineConfig::TABLE_RECT)
      .StaticField("TABLE_BREAK_RECT", &BallEngineConfig::TABLE_BREAK_RECT)
      .StaticProperty("POCKET_POS", [] { return Rows<double>(BallEngineConfig::POCKET_POS); })
      .StaticField("WIDTH", &BallEngineConfig::WIDTH)
      .StaticField("HEIGHT", &BallEngineConfig::HEIGHT)
      .StaticProperty("TABLE_POINTS", [] { return Rows<double>(BallEngineConfig::TABLE_POINTS); })
      .StaticField("TIME", &BallEngineConfig::TIME)
      .StaticField("START_VELOCITY", &BallEngineConfig::START_VELOCITY)
      .StaticProperty("SNOOKER_BALL_START_POS", [] { return Rows<int>(BallEngineConfig::SNOOKER_BALL_START_POS); })
      .StaticField("WHITE_POS", &BallEngineConfig::WHITE_POS);

  // The lists are the table's own: what a script changes in them, the
  // collision engine sees.
  ns.Class<TableData>("TableData")
      .Constructor<>()
      .Method("InitBalls", &TableData::InitBalls)
      .Property("AllBallArr", &TableData::AllBallArr)
      .Property("BallArrExceptWhite", &TableData::BallArrExceptWhite)
      .Property("GuideBall", &TableData::GuideBall)
      .Property("Vertexs", &TableData::Vertexs)
      .Property("PocketPoints", &TableData::PocketPoints);
}

// The moving and spinning queries and IsInPocket are properties without setters: scripts read
// them, and influence them only through the fields and methods.
void RegisterBall(const binding::Namespace& ns) {
  auto ball = ns.Class<LogicalBall>("LogicalBall");
  ball.Constructor<double>()
      .StaticField("nSTATE_IN_NONE", &LogicalBall::nSTATE_IN_NONE)
      .StaticField("nSTATE_IN_PLAY", &LogicalBall::nSTATE_IN_PLAY)
      .StaticField("nSTATE_IN_POCKET", &LogicalBall::nSTATE_IN_POCKET)
      .StaticField("nSTATE_POCKETED", &LogicalBall::nSTATE_POCKETED)
      .Field("type", &LogicalBall::type)
      .Field("number", &LogicalBall::number)
      .Field("pocketNum", &LogicalBall::pocketNum)
      .Field("state", &LogicalBall::state)
      .Field("radius", &LogicalBall::radius)
      .Field("needRender", &LogicalBall::needRender)
      .Method("Init", &LogicalBall::Init)
      .Method("Move", &LogicalBall::Move)
      .Method("Rotate", &LogicalBall::Rotate)
      .Method("StopMoving", &LogicalBall::StopMoving)
      .Property("IsMovingOrSpinning", &LogicalBall::IsMovingOrSpinning)
      .Property("IsMoving", &LogicalBall::IsMoving)
      .Property("IsSpinning", &LogicalBall::IsSpinning)
      .Property("IsInPocket", &LogicalBall::IsInPocket);
  // These members hold objects, so they go through ObjectField, which also takes the script name
  // of the expected class. The names must match those registered in RegisterVectors. The class
  // object is kept in a variable because ObjectField is a free function and cannot be part of the
  // chain above.
  ObjectField(ball, "position", &LogicalBall::position, "Number2D");
  ObjectField(ball, "velocity", &LogicalBall::velocity, "Number2D");
  ObjectField(ball, "w", &LogicalBall::w, "Number3D");
  ObjectField(ball, "rotation", &LogicalBall::rotation, "Matrix3D");
}

// Registers the collision primitives, the event record and the engine. The primitives are bound
// directly. The engine's methods are wrapped in lambdas instead, so that the lists given to Init
// are checked before the engine walks them.
void RegisterCollision(const binding::Namespace& ns) {
  ns.Class<Collision>("Collision")
      .Constructor<>()
      .StaticField("turnI", &Collision::turnI)
      .StaticField("MIN", &Collision::MIN)
      .StaticField("ROLL_PARENT", &Collision::ROLL_PARENT)
      .StaticFunction("BallBallCollisionTime", &Collision::BallBallCollisionTime)
      .StaticFunction("BallBallCollision", &Collision::BallBallCollision)
      .StaticFunction("UpdateVelocity", &Collision::UpdateVelocity)
      .StaticFunction("BallLineCollisionTime", &Collision::BallLineCollisionTime)
      .StaticFunction("BallPointCollisionTime", &Collision::BallPointCollisionTime)
      .StaticFunction("BallLineCollision", &Collision::BallLineCollision)
      .StaticFunction("GetAngle", &Collision::GetAngle);

  // Scripts can construct an event or overwrite its fields with any values, so its ball indices
  // cannot be relied on; TurnCollision checks them on every call.
  ns.Class<CollisionData>("CollisionData")
      .Constructor<int, int, double, double, double>()
      .Field("ballA", &CollisionData::ballA)
      .Field("ballB", &CollisionData::ballB)
      .Field("time", &CollisionData::time)
      .Field("x", &CollisionData::x)
      .Field("y", &CollisionData::y);

  auto engine = ns.Class<CollisionEngine>("CollisionEngine");
  engine.Constructor<>()
      .StaticField("MAX_PASSES_PER_CALL", &CollisionEngine::MAX_PASSES_PER_CALL)
      .Field("firstCollistionBall", &CollisionEngine::firstCollistionBall)
      .Method("Init",
              [](const std::shared_ptr<CollisionEngine>& self, std::shared_ptr<LogicalBallList> allBalls,
                 std::shared_ptr<Number2DList> pocketArr, std::shared_ptr<Number2DList> vertex) {
                // All three arguments are tested before anything is recorded or moved. A refused
                // call therefore leaves both the engine and its earlier record as they were, and
                // the message names the position of the bad argument.
                if (!allBalls) throw binding::ScriptError(NilRefusal("bad argument #1 to 'Init'", "List"));
                if (!pocketArr) throw binding::ScriptError(NilRefusal("bad argument #2 to 'Init'", "List"));
                if (!vertex) throw binding::ScriptError(NilRefusal("bad argument #3 to 'Init'", "List"));
                // Must come before the call to Init, which moves the three pointers away; recorded
                // afterwards they would be null, and the next check would dereference them. The
                // binding takes self as a shared pointer because the record needs a weak reference
                // to its owner.
                RememberLists(self, allBalls, pocketArr, vertex);
                self->Init(std::move(allBalls), std::move(pocketArr), std::move(vertex));
              })
      .Method("RunBallCollision",
              [](CollisionEngine& self, double time) {
                // Raises the error before the simulation starts, so a bad list does not leave the
                // balls half moved.
                CheckLists(self);
                return self.RunBallCollision(time);
              })
      .Method("FindTableFistCollisionBall",
              [](CollisionEngine& self, double time) {
                CheckLists(self);
                return self.FindTableFistCollisionBall(time);
              })
      .Method("FindFirstCollisionBall",
              [](CollisionEngine& self, LogicalBall& ball, double time) {
                // Only the engine's lists are checked here. The ball arrives as a reference and
                // need not be an entry of the ball list.
                CheckLists(self);
                return self.FindFirstCollisionBall(ball, time);
              })
      .Method("TurnCollision",
              [](CollisionEngine& self, const CollisionData& point) {
                // The order matters: CheckLists first drops a record left by a dead engine, so the
                // index checks that follow measure against this engine's list.
                CheckLists(self);
                CheckBallIndex(self, point.ballA, false);
                // An event with ballA 0 and ballB -1 is ball 0 meeting a cushion and passes. With
                // the two values swapped, the check on ballA raises an error.
                CheckBallIndex(self, point.ballB, true);
                self.TurnCollision(point);
              })
      .Method("UpdateAllVelocity", [](CollisionEngine& self, double time) {
        CheckLists(self);
        return self.UpdateAllVelocity(time);
      });
  // Both event lists are exposed as the engine's own members, with "List" as the expected class
  // name. They are not among the lists that CheckLists examines.
  ObjectField(engine, "allCollisionList", &CollisionEngine::allCollisionList, "List");
  ObjectField(engine, "curTimeCollisionList", &CollisionEngine::curTimeCollisionList, "List");

  // Only these two functions are bound here; the ball renderer's registration adds to the same
  // class, so this is not the full set that scripts see.
  ns.Class<BilliardsTool>("BilliardsTool")
      .StaticFunction("Random", &BilliardsTool::Random)
      .StaticFunction("Srand", &BilliardsTool::Srand);
}

}  // namespace

// Everything goes into the one table "Billiards", so a script writes Billiards.Number2D. The
// namespace object is local; the helpers use it by reference and do not keep it.
void RegisterBilliards(const Env& env) {
  binding::Namespace ns(env, "Billiards");
  RegisterVectors(ns);
  RegisterTable(ns);
  RegisterBall(ns);
  RegisterCollision(ns);
}

}  // namespace exposure
