// PhysicsBackend on Bullet's discrete dynamics world. The only file that includes Bullet.
//
// Layout: every rigid body is one btRigidBody whose shape is a compound of its solid colliders
// (so several colliders can share a body and one can be found again from a ray's child index).
// Trigger colliders and colliders without a body are collision objects of their own; triggers of
// a body are moved with it after every step. Contacts and trigger overlaps are both read from the
// dispatcher's contact manifolds after the step, which confirms bounding-box pairs with the
// narrow phase.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include "platform/core/log.h"
#include "platform/physics/physics_backend.h"

namespace ls {

namespace {

// Our own groups: Bullet's defaults for static and kinematic objects (StaticFilter, mask
// All^Static) would keep kinematic bodies and triggers from ever pairing with static colliders.
// Kinematic bodies and static triggers have groups of their own: a kinematic body responds to
// nothing solid that does not move by itself, and an animated crowd's bones touch each other and
// the ground in many places, so Bullet need not even pair them.
constexpr int kGroupBody = 1;
constexpr int kGroupStatic = 2;
constexpr int kGroupKinematic = 4;
constexpr int kGroupStaticTrigger = 8;
constexpr int kMaskBody = kGroupBody | kGroupStatic | kGroupKinematic | kGroupStaticTrigger;
constexpr int kMaskKinematic = kGroupBody | kGroupStaticTrigger;
constexpr int kMaskStatic = kGroupBody;
constexpr int kMaskStaticTrigger = kGroupBody | kGroupKinematic;

// A contact closer than this counts as touching; triggers ask for a real overlap.
constexpr float kTouchDistance = 0.01f;
constexpr float kOverlapDistance = 0.001f;

btVector3 ToBt(Vec3 v) {
  return btVector3(v.x, v.y, v.z);
}
Vec3 FromBt(const btVector3& v) {
  return Vec3(v.x(), v.y(), v.z());
}
btQuaternion ToBt(Quat q) {
  return btQuaternion(q.x, q.y, q.z, q.w);
}
Quat FromBt(const btQuaternion& q) {
  return Quat(q.w(), q.x(), q.y(), q.z());
}
btTransform ToBt(const Pose& p) {
  return btTransform(ToBt(p.rotation), ToBt(p.position));
}
Pose FromBt(const btTransform& t) {
  return {FromBt(t.getOrigin()), FromBt(t.getRotation())};
}

// Rigid-body drag as a share of velocity lost per second, the way scene files mean it:
// v *= 1 / (1 + drag * dt) per step. Bullet instead multiplies by (1 - damping)^dt.
float BulletDamping(float drag, float dt) {
  if (drag <= 0 || dt <= 0) return 0;
  float kept = std::pow(1.0f + drag * dt, -1.0f / dt);
  return std::clamp(1.0f - kept, 0.0f, 1.0f);
}

std::unique_ptr<btConvexShape> MakeShape(const ShapeDesc& s) {
  switch (s.kind) {
    case ShapeKind::Box: {
      Vec3 half = glm::max(glm::abs(s.size) * 0.5f, Vec3(1e-4f));
      auto box = std::make_unique<btBoxShape>(ToBt(half));
      // Bullet keeps its margin inside the box; a smaller one keeps small debris square.
      float smallest = std::min({half.x, half.y, half.z});
      box->setMargin(std::min(0.04f, smallest * 0.2f));
      return box;
    }
    case ShapeKind::Sphere:
      return std::make_unique<btSphereShape>(std::max(std::abs(s.radius), 1e-4f));
    case ShapeKind::Capsule: {
      float r = std::max(std::abs(s.radius), 1e-4f);
      float middle = std::max(std::abs(s.height) - 2 * r, 0.0f);
      if (s.direction == 0) return std::make_unique<btCapsuleShapeX>(r, middle);
      if (s.direction == 2) return std::make_unique<btCapsuleShapeZ>(r, middle);
      return std::make_unique<btCapsuleShape>(r, middle);
    }
  }
  return nullptr;
}

float Volume(const ShapeDesc& s) {
  switch (s.kind) {
    case ShapeKind::Box:
      return std::abs(s.size.x * s.size.y * s.size.z);
    case ShapeKind::Sphere:
      return 4.18879f * s.radius * s.radius * s.radius;
    case ShapeKind::Capsule: {
      float middle = std::max(s.height - 2 * s.radius, 0.0f);
      return 3.14159f * s.radius * s.radius * (middle + 4.0f / 3.0f * s.radius);
    }
  }
  return 0;
}

// The frame whose x axis is `x` and whose y axis is `y` made perpendicular to it.
btMatrix3x3 FrameBasis(Vec3 x, Vec3 y) {
  x = glm::length(x) > 1e-6f ? glm::normalize(x) : Vec3(1, 0, 0);
  y = y - x * glm::dot(x, y);
  if (glm::length(y) < 1e-6f) {
    y = std::abs(x.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    y = y - x * glm::dot(x, y);
  }
  y = glm::normalize(y);
  Vec3 z = glm::cross(x, y);
  return btMatrix3x3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

float Radians(float degrees) {
  return degrees * 0.017453292f;
}
float Degrees(float radians) {
  return radians * 57.29578f;
}

#if defined(__SSE2__)
// Bullet is built here without its vector instructions, so the solver's inner loop, the update of
// one constraint row (a joint's axis, a contact's normal or friction direction) in each of its
// iterations, goes one float at a time, and over the joints of thrown figures it is a quarter of
// a step. These do the same projected Gauss-Seidel update of a row four lanes at a time.
__m128 Lanes(const btVector3& v) {
  return _mm_loadu_ps(v.m_floats);
}

// Bullet leaves the fourth lane of its vectors undefined: it is neither read nor written here.
const __m128 kXyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));

float SumXyz(__m128 v) {
  __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
  __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
  return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(v, y), z));
}

void AddLanes(btVector3& to, __m128 v) {
  _mm_storeu_ps(to.m_floats, _mm_add_ps(Lanes(to), _mm_and_ps(v, kXyz)));
}

// One body's share of a row's impulse change `d`; a static body (no original) takes none.
void ApplyRowImpulse(btSolverBody& body, const btVector3& normal, const btVector3& angular,
                     __m128 d) {
  if (!body.m_originalBody) return;
  AddLanes(body.internalGetDeltaLinearVelocity(),
           _mm_mul_ps(_mm_mul_ps(Lanes(normal), Lanes(body.internalGetInvMass())),
                      _mm_mul_ps(d, Lanes(body.m_linearFactor))));
  AddLanes(body.internalGetDeltaAngularVelocity(),
           _mm_mul_ps(Lanes(angular), _mm_mul_ps(d, Lanes(body.m_angularFactor))));
}

// The impulse change along the row, kept within the row's limits, applied to both bodies; the
// return value is its share of the iteration's residual, as Bullet's own row update gives it.
// Inlined into the solver's own iteration; Bullet calls it through a pointer.
template <bool kUpperLimit>
[[gnu::always_inline]] inline btScalar SolveRow(btSolverBody& a, btSolverBody& b,
                                                const btSolverConstraint& c) {
  __m128 along = _mm_add_ps(
      _mm_add_ps(
          _mm_mul_ps(Lanes(c.m_contactNormal1), Lanes(a.internalGetDeltaLinearVelocity())),
          _mm_mul_ps(Lanes(c.m_relpos1CrossNormal), Lanes(a.internalGetDeltaAngularVelocity()))),
      _mm_add_ps(
          _mm_mul_ps(Lanes(c.m_contactNormal2), Lanes(b.internalGetDeltaLinearVelocity())),
          _mm_mul_ps(Lanes(c.m_relpos2CrossNormal), Lanes(b.internalGetDeltaAngularVelocity()))));
  const btScalar applied = c.m_appliedImpulse;
  btScalar delta = c.m_rhs - applied * c.m_cfm - SumXyz(along) * c.m_jacDiagABInv;
  const btScalar sum = applied + delta;
  if (sum < c.m_lowerLimit) {
    delta = c.m_lowerLimit - applied;
    c.m_appliedImpulse = c.m_lowerLimit;
  } else if (kUpperLimit && sum > c.m_upperLimit) {
    delta = c.m_upperLimit - applied;
    c.m_appliedImpulse = c.m_upperLimit;
  } else {
    c.m_appliedImpulse = sum;
  }
  const __m128 d = _mm_set1_ps(delta);
  ApplyRowImpulse(a, c.m_contactNormal1, c.m_angularComponentA, d);
  ApplyRowImpulse(b, c.m_contactNormal2, c.m_angularComponentB, d);
  return delta * (1.0f / c.m_jacDiagABInv);
}
#endif

// Bullet works out a cone-twist joint's angles (the costliest part of its setup) twice in every
// substep from the same poses: once to count the joint's rows and once more to fill them. This
// joint fills its rows while they are counted, into rows of its own, and hands them over when
// the solver asks for them.
class ConeTwistJoint : public btConeTwistConstraint {
 public:
  ConeTwistJoint(btRigidBody& a, btRigidBody& b, const btTransform& inA, const btTransform& inB,
                 const btContactSolverInfo& solverInfo)
      : btConeTwistConstraint(a, b, inA, inB), solverInfo_(solverInfo) {}

  void getInfo1(btConstraintInfo1* info) override {
    fps_ = 1.f / solverInfo_.m_timeStep;
    erp_ = solverInfo_.m_erp;
    Fill(rows_);
    // Three rows hold the anchor; a swing limit takes one (two when the cone is too narrow to
    // have an axis), a twist limit one.
    count_ = 3;
    if (getSolveSwingLimit()) {
      ++count_;
      if (getSwingSpan1() < getFixThresh() && getSwingSpan2() < getFixThresh()) ++count_;
    }
    if (getSolveTwistLimit()) ++count_;
    info->m_numConstraintRows = count_;
    info->nub = 6 - count_;
    filled_ = true;
#ifndef NDEBUG
    btConstraintInfo1 own;
    btConeTwistConstraint::getInfo1(&own);
    assert(own.m_numConstraintRows == info->m_numConstraintRows && own.nub == info->nub);
#endif
  }

  void getInfo2(btConstraintInfo2* info) override {
    // Rows filled for other values than these, or not since the last hand-over: filled again.
    if (!filled_ || info->fps != fps_ || info->erp != erp_) {
      btConeTwistConstraint::getInfo2(info);
      return;
    }
    filled_ = false;
    const int skip = info->rowskip;
#ifndef NDEBUG
    // The rows are handed over as Bullet would fill them: set up the same way, and filled
    // again now from the same poses to the same values.
    Row again[kMostRows];
    Fill(again);
    assert(std::memcmp(again, rows_, sizeof(again)) == 0);
    for (int r = 0; r < count_; ++r)
      assert(info->m_constraintError[r * skip] == 0 &&
             info->cfm[r * skip] == (r == 0 ? solverInfo_.m_globalCfm : 0) &&
             info->m_lowerLimit[r * skip] == -SIMD_INFINITY &&
             info->m_upperLimit[r * skip] == SIMD_INFINITY);
#endif
    for (int r = 0; r < count_; ++r) {
      const Row& row = rows_[r];
      for (int k = 0; k < 4; ++k) {
        info->m_J1linearAxis[r * skip + k] = row.linear1[k];
        info->m_J1angularAxis[r * skip + k] = row.angular1[k];
        info->m_J2linearAxis[r * skip + k] = row.linear2[k];
        info->m_J2angularAxis[r * skip + k] = row.angular2[k];
      }
      info->m_constraintError[r * skip] = row.error;
      info->cfm[r * skip] = row.cfm;
      info->m_lowerLimit[r * skip] = row.lower;
      info->m_upperLimit[r * skip] = row.upper;
    }
  }

 private:
  struct Row {
    btScalar linear1[4], angular1[4], linear2[4], angular2[4];
    btScalar error, cfm, lower, upper;
  };
  static constexpr int kRowSkip = sizeof(Row) / sizeof(btScalar);
  static constexpr int kMostRows = 6;

  // The rows set up the way the solver sets up its own before a joint fills them (zero, no
  // limits, the global mixing in the first), then filled from the bodies' poses now.
  void Fill(Row* rows) {
    std::memset(static_cast<void*>(rows), 0, sizeof(Row) * kMostRows);
    for (int r = 0; r < kMostRows; ++r) {
      rows[r].lower = -SIMD_INFINITY;
      rows[r].upper = SIMD_INFINITY;
    }
    rows[0].cfm = solverInfo_.m_globalCfm;
    btConstraintInfo2 fill;
    fill.fps = fps_;
    fill.erp = erp_;
    fill.m_J1linearAxis = rows[0].linear1;
    fill.m_J1angularAxis = rows[0].angular1;
    fill.m_J2linearAxis = rows[0].linear2;
    fill.m_J2angularAxis = rows[0].angular2;
    fill.rowskip = kRowSkip;
    fill.m_constraintError = &rows[0].error;
    fill.cfm = &rows[0].cfm;
    fill.m_lowerLimit = &rows[0].lower;
    fill.m_upperLimit = &rows[0].upper;
    fill.m_numIterations = solverInfo_.m_numIterations;
    fill.m_damping = solverInfo_.m_damping;
    getInfo2NonVirtual(&fill, getRigidBodyA().getCenterOfMassTransform(),
                       getRigidBodyB().getCenterOfMassTransform(),
                       getRigidBodyA().getInvInertiaTensorWorld(),
                       getRigidBodyB().getInvInertiaTensorWorld());
  }

  const btContactSolverInfo& solverInfo_;
  Row rows_[kMostRows];
  int count_ = 0;
  bool filled_ = false;
  btScalar fps_ = 0, erp_ = 0;
};

// Every body is a compound of its solid colliders, and nearly every one has a single collider.
// For two such bodies Bullet nests three algorithms (the first body's child against the second
// body, whose child is then taken against that first child) and works out each child's box up
// to three times a pass. This pair does the same for compounds of one child: it keeps only the
// innermost algorithm, the one that owns the pair's manifold, and makes, refreshes, calls and
// frees it exactly when Bullet's nesting would, so the points come out the same; the middle
// algorithm and the repeated boxes are gone. Any other pair is left to Bullet's own algorithms.
class SingleChildPair : public btActivatingCollisionAlgorithm {
 public:
  static bool Fits(const btCollisionObjectWrapper* w) {
    const btCollisionShape* s = w->getCollisionShape();
    if (!s->isCompound()) return true;
    const auto* c = static_cast<const btCompoundShape*>(s);
    return c->getNumChildShapes() == 1 && !c->getDynamicAabbTree();
  }

  SingleChildPair(const btCollisionAlgorithmConstructionInfo& ci,
                  const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1)
      : btActivatingCollisionAlgorithm(ci, w0, w1),
        nested_(w0->getCollisionShape()->isCompound() && w1->getCollisionShape()->isCompound()),
        revision0_(Revision(w0)),
        revision1_(Revision(w1)) {
    // Bullet's compound levels make their child's algorithm as they are made, from wrappers
    // that carry the body's own transform.
    if (nested_) {
      btCollisionObjectWrapper child0(w0, Child(w0), w0->getCollisionObject(),
                                      w0->getWorldTransform(), -1, 0);
      btCollisionObjectWrapper child1(w1, Child(w1), w1->getCollisionObject(),
                                      w1->getWorldTransform(), -1, 0);
      middle_ = true;
      inner_ = Find(&child1, &child0);
    } else {
      const btCollisionObjectWrapper* compound = w0->getCollisionShape()->isCompound() ? w0 : w1;
      const btCollisionObjectWrapper* other = compound == w0 ? w1 : w0;
      btCollisionObjectWrapper child(compound, Child(compound), compound->getCollisionObject(),
                                     compound->getWorldTransform(), -1, 0);
      inner_ = Find(&child, other);
    }
  }

  ~SingleChildPair() override { Free(); }

  void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                        const btDispatcherInfo& info, btManifoldResult* out) override {
    // Our compounds are made whole before their body joins the world and never changed after.
    assert(Revision(w0) == revision0_ && Revision(w1) == revision1_);
    if (!nested_) {
      const bool first = w0->getCollisionShape()->isCompound();
      Level(first ? w0 : w1, first ? w1 : w0, info, out);
      return;
    }
    // The first body's level: its child against the whole second body.
    if (middle_) Refresh(out);
    const OnlyChild child0(w0);
    const btVector3 &lo0 = child0.lo, &hi0 = child0.hi;
    btVector3 lo, hi;
    w1->getCollisionShape()->getAabb(w1->getWorldTransform(), lo, hi);
    if (Wanted(w1->getCollisionShape(), child0.shape) && Near(lo0, hi0, lo, hi, out)) {
      const btCollisionObjectWrapper wrap0 = child0.Wrapper(w0);
      if (out->m_closestPointDistanceThreshold > 0) {
        Process(&wrap0, w1, nullptr, info, out);
      } else {
        if (!middle_) {
          middle_ = true;
          btCollisionObjectWrapper made(w1, Child(w1), w1->getCollisionObject(),
                                        w1->getWorldTransform(), -1, 0);
          inner_ = Find(&made, &wrap0);
        }
        const Swap swap(&wrap0, out);
        // The second body's level: its child against the first body's child.
        Refresh(out);
        const OnlyChild child1(w1);
        const btVector3 &lo1 = child1.lo, &hi1 = child1.hi;
        if (Wanted(child0.shape, child1.shape) && Near(lo1, hi1, lo0, hi0, out)) {
          const btCollisionObjectWrapper wrap1 = child1.Wrapper(w1);
          if (!inner_) inner_ = Find(&wrap1, &wrap0);
          Process(&wrap1, &wrap0, inner_, info, out);
        }
        if (inner_ && !TestAabbAgainstAabb2(lo1, hi1, lo0, hi0)) Free();
      }
    }
    if (middle_ && !TestAabbAgainstAabb2(lo0, hi0, lo, hi)) {
      Free();
      middle_ = false;
    }
  }

  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;  // the world dispatches discretely only; fast bodies are swept apart from this
  }

  void getAllContactManifolds(btManifoldArray& manifolds) override {
    // Bullet's pair of two compounds reports only the children it paired through their trees.
    if (!nested_ && inner_) inner_->getAllContactManifolds(manifolds);
  }

 private:
  // Puts the child's wrapper in place of its body's in the result while the child is processed.
  struct Swap {
    Swap(const btCollisionObjectWrapper* child, btManifoldResult* out)
        : out_(out), first_(out->getBody0Internal() == child->getCollisionObject()) {
      kept_ = first_ ? out->getBody0Wrap() : out->getBody1Wrap();
      if (first_) {
        out->setBody0Wrap(child);
        out->setShapeIdentifiersA(-1, 0);
      } else {
        out->setBody1Wrap(child);
        out->setShapeIdentifiersB(-1, 0);
      }
    }
    ~Swap() {
      if (first_)
        out_->setBody0Wrap(kept_);
      else
        out_->setBody1Wrap(kept_);
    }
    btManifoldResult* out_;
    bool first_;
    const btCollisionObjectWrapper* kept_ = nullptr;
  };

  static int Revision(const btCollisionObjectWrapper* w) {
    const btCollisionShape* s = w->getCollisionShape();
    return s->isCompound() ? static_cast<const btCompoundShape*>(s)->getUpdateRevision() : 0;
  }
  static const btCollisionShape* Child(const btCollisionObjectWrapper* w) {
    return static_cast<const btCompoundShape*>(w->getCollisionShape())->getChildShape(0);
  }
  // A one-child compound's child as a level of Bullet's compound algorithm sees it: its shape,
  // its frame in the world and its box there.
  struct OnlyChild {
    explicit OnlyChild(const btCollisionObjectWrapper* w)
        : shape(Child(w)),
          local(static_cast<const btCompoundShape*>(w->getCollisionShape())->getChildTransform(0)),
          world(w->getWorldTransform() * local),
          pre(w->m_preTransform ? local * (*w->m_preTransform) : local) {
      shape->getAabb(world, lo, hi);
    }
    // The wrapper the level hands on for the child of `w`, the body's own wrapper; it points
    // into this.
    btCollisionObjectWrapper Wrapper(const btCollisionObjectWrapper* w) const {
      return btCollisionObjectWrapper(w, shape, w->getCollisionObject(), world, pre, -1, 0);
    }
    const btCollisionShape* shape;
    const btTransform& local;
    btTransform world, pre;
    btVector3 lo, hi;
  };
  static bool Wanted(const btCollisionShape* other, const btCollisionShape* child) {
    return !gCompoundChildShapePairCallback || gCompoundChildShapePairCallback(other, child);
  }
  // The child's box grown by the distance asked for, against the other's.
  static bool Near(btVector3 lo, btVector3 hi, const btVector3& otherLo, const btVector3& otherHi,
                   const btManifoldResult* out) {
    const btScalar d = out->m_closestPointDistanceThreshold;
    const btVector3 grow(d, d, d);
    lo -= grow;
    hi += grow;
    return TestAabbAgainstAabb2(lo, hi, otherLo, otherHi);
  }

  btCollisionAlgorithm* Find(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) {
    return m_dispatcher->findAlgorithm(a, b, nullptr, BT_CONTACT_POINT_ALGORITHMS);
  }
  void Free() {
    if (!inner_) return;
    inner_->~btCollisionAlgorithm();
    m_dispatcher->freeCollisionAlgorithm(inner_);
    inner_ = nullptr;
  }

  // Bullet refreshes the points of every manifold below a compound level before it processes
  // the level's child: once for each level above the manifold.
  void Refresh(btManifoldResult* out) {
    if (!inner_) return;
    manifolds_.resize(0);
    inner_->getAllContactManifolds(manifolds_);
    for (int m = 0; m < manifolds_.size(); ++m) {
      if (!manifolds_[m]->getNumContacts()) continue;
      out->setPersistentManifold(manifolds_[m]);
      out->refreshContactPoints();
      out->setPersistentManifold(nullptr);
    }
    manifolds_.resize(0);
  }

  // The child `wrap` against `other` through `algorithm`, or, when the result asks for points
  // within a distance, through a closest-points algorithm of Bullet's made for this call.
  void Process(const btCollisionObjectWrapper* wrap, const btCollisionObjectWrapper* other,
               btCollisionAlgorithm* algorithm, const btDispatcherInfo& info,
               btManifoldResult* out) {
    const bool closest = out->m_closestPointDistanceThreshold > 0;
    if (closest)
      algorithm = m_dispatcher->findAlgorithm(wrap, other, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    {
      const Swap swap(wrap, out);
      if (closest || !Untouched(wrap, other, algorithm, info, out))
        algorithm->processCollision(wrap, other, info, out);
    }
    if (closest) {
      algorithm->~btCollisionAlgorithm();
      m_dispatcher->freeCollisionAlgorithm(algorithm);
    }
  }

  // How far the convex shape reaches from its centre along the unit direction `n`, margin
  // included; false for a shape of another kind.
  static bool Reach(const btCollisionShape* s, const btTransform& t, const btVector3& n,
                    btScalar& reach) {
    const btMatrix3x3& m = t.getBasis();
    switch (s->getShapeType()) {
      case SPHERE_SHAPE_PROXYTYPE:
        reach = static_cast<const btSphereShape*>(s)->getRadius();
        return true;
      case CAPSULE_SHAPE_PROXYTYPE: {
        const auto* c = static_cast<const btCapsuleShape*>(s);
        const int up = c->getUpAxis();
        reach =
            btFabs(n.x() * m[0][up] + n.y() * m[1][up] + n.z() * m[2][up]) * c->getHalfHeight() +
            c->getRadius();
        return true;
      }
      case BOX_SHAPE_PROXYTYPE: {
        const btVector3 h = static_cast<const btBoxShape*>(s)->getHalfExtentsWithMargin();
        reach = 0;
        for (int k = 0; k < 3; ++k)
          reach += btFabs(n.x() * m[0][k] + n.y() * m[1][k] + n.z() * m[2][k]) * h[k];
        return true;
      }
      default:
        return false;
    }
  }

  // Whether processing the pair now would leave its manifold as it is: the manifold holds no
  // point, and the shapes lie farther apart than it keeps points for, along the line between
  // their centres (a lower bound of their distance), so none of Bullet's convex algorithms
  // (closest points, two boxes, two spheres) adds one. Most pairs of a heap of limbs are such
  // pairs: their boxes overlap, their shapes do not.
  bool Untouched(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                 btCollisionAlgorithm* algorithm, const btDispatcherInfo& info,
                 btManifoldResult* out) {
    manifolds_.resize(0);
    algorithm->getAllContactManifolds(manifolds_);
    if (manifolds_.size() != 1 || manifolds_[0]->getNumContacts()) return false;
    btPersistentManifold* manifold = manifolds_[0];
    manifolds_.resize(0);
    const btVector3& ca = a->getWorldTransform().getOrigin();
    const btVector3& cb = b->getWorldTransform().getOrigin();
    const btVector3 d = cb - ca;
    const btScalar length = d.length();
    if (!(length > btScalar(1e-3))) return false;
    const btVector3 n = d / length;
    btScalar reachA, reachB;
    if (!Reach(a->getCollisionShape(), a->getWorldTransform(), n, reachA) ||
        !Reach(b->getCollisionShape(), b->getWorldTransform(), n, reachB))
      return false;
    // Room for the rounding of this bound, far above it at the sizes of a level.
    const btScalar slack =
        btScalar(1e-3) + btScalar(1e-5) * (length + reachA + reachB + ca.length() + cb.length());
    if (!(length - reachA - reachB > manifold->getContactBreakingThreshold() + slack)) return false;
    out->setPersistentManifold(manifold);
#ifdef NDEBUG
    (void)info;
#else
    // Bullet's algorithm, run all the same, finds no point either.
    algorithm->processCollision(a, b, info, out);
    assert(manifold->getNumContacts() == 0);
#endif
    return true;
  }

  // The compound against the other object, as one level of Bullet's compound algorithm.
  void Level(const btCollisionObjectWrapper* compound, const btCollisionObjectWrapper* other,
             const btDispatcherInfo& info, btManifoldResult* out) {
    Refresh(out);
    const OnlyChild child(compound);
    btVector3 otherLo, otherHi;
    other->getCollisionShape()->getAabb(other->getWorldTransform(), otherLo, otherHi);
    if (Wanted(other->getCollisionShape(), child.shape) &&
        Near(child.lo, child.hi, otherLo, otherHi, out)) {
      const btCollisionObjectWrapper wrap = child.Wrapper(compound);
      if (out->m_closestPointDistanceThreshold <= 0 && !inner_) inner_ = Find(&wrap, other);
      Process(&wrap, other, inner_, info, out);
    }
    if (inner_ && !TestAabbAgainstAabb2(child.lo, child.hi, otherLo, otherHi)) Free();
  }

  const bool nested_;  // both are compounds
  const int revision0_, revision1_;
  // For two compounds, whether Bullet's middle algorithm (the first child against the second
  // body) would be there now; the innermost lives only as long as the middle one.
  bool middle_ = false;
  btCollisionAlgorithm* inner_ = nullptr;
  btManifoldArray manifolds_;
};

// Bullet's algorithm for a pair of shape kinds, unless both sides fit a SingleChildPair.
struct SingleChildPairs : btCollisionAlgorithmCreateFunc {
  btCollisionAlgorithmCreateFunc* bullets = nullptr;
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                 const btCollisionObjectWrapper* w0,
                                                 const btCollisionObjectWrapper* w1) override {
    if (ci.m_manifold || !SingleChildPair::Fits(w0) || !SingleChildPair::Fits(w1))
      return bullets->CreateCollisionAlgorithm(ci, w0, w1);
    void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(SingleChildPair));
    return new (memory) SingleChildPair(ci, w0, w1);
  }
};

// Records live in slots reused through a free list. An id is the slot (from 1) in its low half
// and the slot's generation in its high half, so an id kept after its record went reads as
// gone, never as the newcomer in its slot, and walks over the records see only live ones.
template <class Rec>
class Slots {
 public:
  // `rec` gets its id; the caller keeps the reference.
  Rec& Insert(std::unique_ptr<Rec> rec) {
    uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = static_cast<uint32_t>(slots_.size());
      slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    rec->id = (static_cast<uint64_t>(slot.generation) << 32) | (index + 1);
    rec->live = live_.size();
    live_.push_back(rec.get());
    slot.rec = std::move(rec);
    return *slot.rec;
  }

  Rec* Get(uint64_t id) const {
    const Slot* slot = SlotOf(id);
    return slot && slot->rec && slot->rec->id == id ? slot->rec.get() : nullptr;
  }

  void Erase(uint64_t id) {
    Rec* rec = Get(id);
    if (!rec) return;
    Rec* last = live_.back();
    live_[rec->live] = last;
    last->live = rec->live;
    live_.pop_back();
    uint32_t index = static_cast<uint32_t>(id & 0xffffffffu) - 1;
    Slot& slot = slots_[index];
    slot.rec.reset();
    ++slot.generation;
    free_.push_back(index);
  }

  // True the first time a given stale id asks, so a caller that keeps using it is told once.
  bool FirstComplaint(uint64_t id) const {
    const Slot* slot = SlotOf(id);
    if (!slot) return true;
    uint32_t generation = static_cast<uint32_t>(id >> 32);
    if (slot->complainedAbout == generation) return false;
    slot->complainedAbout = generation;
    return true;
  }

  const std::vector<Rec*>& Live() const { return live_; }
  size_t Size() const { return live_.size(); }

 private:
  struct Slot {
    std::unique_ptr<Rec> rec;
    uint32_t generation = 1;
    mutable uint32_t complainedAbout = 0;
  };
  const Slot* SlotOf(uint64_t id) const {
    uint64_t index = id & 0xffffffffu;
    return index >= 1 && index <= slots_.size() ? &slots_[index - 1] : nullptr;
  }
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  std::vector<Rec*> live_;  // in no particular order
};

}  // namespace

struct PhysicsBackend::Impl {
  // A compound's own box about its frame, as its getAabb works it out from the box of its
  // children, so that a box worked out from it in the world has the same bits.
  struct LocalBox {
    float center[3] = {0, 0, 0};
    float half[3] = {0, 0, 0};  // with the compound's margin
  };
  // The compound keeps the box of its children to itself.
  struct CompoundBox : btCompoundShape {
    static LocalBox Of(const btCompoundShape& c) {
      const btVector3& lo = c.*(&CompoundBox::m_localAabbMin);
      const btVector3& hi = c.*(&CompoundBox::m_localAabbMax);
      btVector3 half = btScalar(0.5) * (hi - lo);
      btVector3 center = btScalar(0.5) * (hi + lo);
      if (!c.getNumChildShapes()) {
        half.setValue(0, 0, 0);
        center.setValue(0, 0, 0);
      }
      const btScalar margin = c.getMargin();
      half += btVector3(margin, margin, margin);
      return {{center.x(), center.y(), center.z()}, {half.x(), half.y(), half.z()}};
    }
  };
  // What btCompoundShape::getAabb gives for the compound at `t`, to the bit.
  static void CompoundAabb(const LocalBox& box, const btTransform& t, btVector3& lo,
                           btVector3& hi) {
    const btVector3 half(box.half[0], box.half[1], box.half[2]);
    const btMatrix3x3 absolute = t.getBasis().absolute();
    const btVector3 center = t(btVector3(box.center[0], box.center[1], box.center[2]));
    const btVector3 extent = half.dot3(absolute[0], absolute[1], absolute[2]);
    lo = center - extent;
    hi = center + extent;
  }

  struct BodyRec;
  struct ColliderRec;

  // What a Bullet collision object stands for; kept in its user pointer.
  struct Owner {
    BodyRec* body = nullptr;          // the body object itself, or the body a trigger rides on
    ColliderRec* collider = nullptr;  // set for objects that are one collider
  };

  struct ColliderRec {
    ColliderId id = kNoId;
    size_t live = 0;  // place in the live list
    ShapeDesc shape;
    bool trigger = false;
    BodyId body = kNoId;
    Pose pose;  // relative to the body, or world when static
    int layer = 0;
    std::unique_ptr<btConvexShape> btShape;
    float boundingRadius = 0;  // of btShape, asked once: a moved kinematic body's step needs it
    std::unique_ptr<btCollisionObject> object;  // standalone colliders only
    Owner owner;
  };

  // What every step reads of an animated bone that moved comes first, in three cache lines: a
  // crowd's records do not stay in the cache from one pass over them to the next.
  static constexpr uint32_t kNotInMotion = 0xffffffffu;
  struct alignas(64) BodyRec {
    BodyId id = kNoId;
    BodyDesc desc;
    bool moved = false;
    bool boundsStale = false;  // placed since its bounds were last refreshed
    bool hasTriggers = false;  // !triggers.empty(), in this line: most bones carry none
    Vec3 com{0};               // centre of mass in the body's own frame
    // The smallest bounding radius among its colliders (see SweepReach); -1 until asked again.
    float sweepReach = -1;
    float velocityDt = 0;  // the length of the velocityDue step
    // Its place in kinematicsInMotion, kNotInMotion when not listed.
    uint32_t motionSlot = kNotInMotion;
    std::unique_ptr<btRigidBody> rb;
    // The step whose velocity is still to be worked out (see WorkOutVelocity), 0 when none.
    int64_t velocityDue = 0;
    LocalBox box;  // of the compound, kept here so that a moved bone's bounds need not read it
    std::vector<ColliderId> triggers;
    int layer = 0;
    float thinnest = 0;  // half the thickness of its thinnest solid collider
    // Where a kinematic body was before this step's move, for sweeping its colliders.
    alignas(64) btTransform sweptFrom;
    std::unique_ptr<btCompoundShape> compound;
    size_t live = 0;
    std::vector<ColliderId> solids;  // compound child order
    std::vector<JointId> joints;
    Owner owner;
    ~BodyRec() { rb.reset(); }  // before the compound it holds
  };

  struct JointRec {
    JointId id = kNoId;
    size_t live = 0;
    BodyId body = kNoId;
    BodyId connected = kNoId;
    std::unique_ptr<btTypedConstraint> constraint;
    bool isHinge = false;
    float hingeMin = 0, hingeMax = 0;
    bool hingeLimited = false;
    bool inWorld = false;  // in the solver (see PlaceJoint)
  };

  // Decides which object pairs the narrow phase looks at, every step: layer switches and
  // collider state can change at any time, long after Bullet made the pair.
  class Dispatcher : public btCollisionDispatcher {
   public:
    Dispatcher(btCollisionConfiguration* config, Impl& impl)
        : btCollisionDispatcher(config), impl_(impl) {}
    // Bullet's own test (one of the two awake, neither told to ignore the other, as the bodies
    // of a joint are) made here, where it inlines, instead of through a call into Bullet for
    // every pair in every substep.
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
      if (!a->isActive() && !b->isActive()) return false;
      if (!a->checkCollideWith(b) || !b->checkCollideWith(a)) return false;
      assert(btCollisionDispatcher::needsCollision(a, b));
      return impl_.PairWanted(a, b);
    }

   private:
    Impl& impl_;
  };

  // The broad phase never pairs objects on layers that do not collide (an animated crowd's bones
  // and the triggers of layers they ignore overlap everywhere, and each pair would be looked at
  // in every substep); whatever changes a layer or the matrix has the objects paired again.
  struct LayerFilter : btOverlapFilterCallback {
    const Impl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
          !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
      const Owner* a = OwnerOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
      const Owner* b = OwnerOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
      return !a || !b || impl->LayersCollide(LayerOf(*a), LayerOf(*b));
    }
  };

  btDefaultCollisionConfiguration config;
  Dispatcher dispatcher{&config, *this};
  SingleChildPairs singleChildPairs[7];
  LayerFilter layerFilter;
  btDbvtBroadphase broadphase;
  // Bullet picks its row updates again whenever the solver's mode changes, at the start of a
  // solve: ours are put back after that.
  class Solver : public btSequentialImpulseConstraintSolver {
   public:
    btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies,
                                          btPersistentManifold** manifolds, int numManifolds,
                                          btTypedConstraint** constraints, int numConstraints,
                                          const btContactSolverInfo& info,
                                          btIDebugDraw* debugDrawer) override {
      btScalar r = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
          bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info,
          debugDrawer);
#if defined(__SSE2__)
      setConstraintRowSolverGeneric(SolveRow<true>);
      setConstraintRowSolverLowerLimit(SolveRow<false>);
#endif
      return r;
    }

#if defined(__SSE2__)
    // Bullet's iteration in the order it takes (joint rows, then contacts, then friction, none
    // shuffled), with the row updates called directly instead of through a pointer each. Its
    // pass over the joints for their old way of solving is left out: ours solve through rows
    // only, and that pass would look up both bodies of every joint in every iteration.
    btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                  btPersistentManifold** manifolds, int numManifolds,
                                  btTypedConstraint** constraints, int numConstraints,
                                  const btContactSolverInfo& info,
                                  btIDebugDraw* debugDrawer) override {
      if ((info.m_solverMode &
           (SOLVER_RANDMIZE_ORDER | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS)) ||
          m_tmpSolverContactRollingFrictionConstraintPool.size() > 0)
        return btSequentialImpulseConstraintSolver::solveSingleIteration(
            iteration, bodies, numBodies, manifolds, numManifolds, constraints, numConstraints,
            info, debugDrawer);
      btSolverBody* pool = m_tmpSolverBodyPool.size() > 0 ? &m_tmpSolverBodyPool[0] : nullptr;
      btScalar residual = 0;
      const int jointRows = m_tmpSolverNonContactConstraintPool.size();
      for (int j = 0; j < jointRows; ++j) {
        const btSolverConstraint& c =
            m_tmpSolverNonContactConstraintPool[m_orderNonContactConstraintPool[j]];
        if (iteration >= c.m_overrideNumSolverIterations) continue;
        const btScalar r = SolveRow<true>(pool[c.m_solverBodyIdA], pool[c.m_solverBodyIdB], c);
        residual = btMax(residual, r * r);
      }
      if (iteration >= info.m_numIterations) return residual;
      const int contactRows = m_tmpSolverContactConstraintPool.size();
      for (int j = 0; j < contactRows; ++j) {
        const btSolverConstraint& c = m_tmpSolverContactConstraintPool[m_orderTmpConstraintPool[j]];
        const btScalar r = SolveRow<false>(pool[c.m_solverBodyIdA], pool[c.m_solverBodyIdB], c);
        residual = btMax(residual, r * r);
      }
      const int frictionRows = m_tmpSolverContactFrictionConstraintPool.size();
      for (int j = 0; j < frictionRows; ++j) {
        btSolverConstraint& c =
            m_tmpSolverContactFrictionConstraintPool[m_orderFrictionConstraintPool[j]];
        const btScalar pressed =
            m_tmpSolverContactConstraintPool[c.m_frictionIndex].m_appliedImpulse;
        if (!(pressed > btScalar(0))) continue;
        c.m_lowerLimit = -(c.m_friction * pressed);
        c.m_upperLimit = c.m_friction * pressed;
        const btScalar r = SolveRow<true>(pool[c.m_solverBodyIdA], pool[c.m_solverBodyIdB], c);
        residual = btMax(residual, r * r);
      }
      return residual;
    }

    // Bullet's setup of the joints' rows, step for step, with the same arithmetic in the same
    // order (so the rows come out the same to the bit): what belongs to a joint's bodies (their
    // masses, inertia, velocities with the step's outside impulses) is read once per joint
    // instead of once per row, and each row's products go three lanes at a time. Debug builds
    // set the rows up again Bullet's way and compare.
    void convertJoints(btTypedConstraint** constraints, int numConstraints,
                       const btContactSolverInfo& info) override {
      for (int j = 0; j < numConstraints; ++j) {
        constraints[j]->buildJacobian();
        constraints[j]->internalSetAppliedImpulse(0);
      }
      int rows = 0;
      m_tmpConstraintSizesPool.resizeNoInitialize(numConstraints);
      for (int j = 0; j < numConstraints; ++j) {
        btTypedConstraint::btConstraintInfo1& sizes = m_tmpConstraintSizesPool[j];
        if (btJointFeedback* feedback = constraints[j]->getJointFeedback()) {
          feedback->m_appliedForceBodyA.setZero();
          feedback->m_appliedTorqueBodyA.setZero();
          feedback->m_appliedForceBodyB.setZero();
          feedback->m_appliedTorqueBodyB.setZero();
        }
        if (constraints[j]->isEnabled()) {
          constraints[j]->getInfo1(&sizes);
        } else {
          sizes.m_numConstraintRows = 0;
          sizes.nub = 0;
        }
        rows += sizes.m_numConstraintRows;
      }
      m_tmpSolverNonContactConstraintPool.resizeNoInitialize(rows);
      int row = 0;
      for (int j = 0; j < numConstraints; ++j) {
        const btTypedConstraint::btConstraintInfo1& sizes = m_tmpConstraintSizesPool[j];
        if (sizes.m_numConstraintRows) {
          btTypedConstraint* constraint = constraints[j];
          const int a = getOrInitSolverBody(constraint->getRigidBodyA(), info.m_timeStep);
          const int b = getOrInitSolverBody(constraint->getRigidBodyB(), info.m_timeStep);
          ConvertJoint(&m_tmpSolverNonContactConstraintPool[row], constraint, sizes, a, b, info);
        }
        row += sizes.m_numConstraintRows;
      }
#ifndef NDEBUG
      btAlignedObjectArray<btSolverConstraint> ours = m_tmpSolverNonContactConstraintPool;
      const int oursMost = m_maxOverrideNumSolverIterations;
      btSequentialImpulseConstraintSolver::convertJoints(constraints, numConstraints, info);
      assert(ours.size() == m_tmpSolverNonContactConstraintPool.size());
      assert(oursMost == m_maxOverrideNumSolverIterations);
      for (int r = 0; r < ours.size(); ++r)
        assert(std::memcmp(&ours[r], &m_tmpSolverNonContactConstraintPool[r],
                           sizeof(btSolverConstraint)) == 0);
#endif
    }

   private:
    // A body's share of a joint's rows, read once for all of them.
    struct JointSide {
      JointSide(const btRigidBody& body, const btSolverBody& solverBody) {
        const btMatrix3x3& inertia = body.getInvInertiaTensorWorld();
        for (int k = 0; k < 3; ++k)
          column[k] = _mm_set_ps(0, inertia[2][k], inertia[1][k], inertia[0][k]);
        factor = Lanes(body.getAngularFactor());
        invMass = _mm_set1_ps(body.getInvMass());
        const btVector3 none(0, 0, 0);
        const bool solved = solverBody.m_originalBody != nullptr;
        velocity =
            Lanes(body.getLinearVelocity() + (solved ? solverBody.m_externalForceImpulse : none));
        spin =
            Lanes(body.getAngularVelocity() + (solved ? solverBody.m_externalTorqueImpulse : none));
      }
      // The inverse inertia times `v`, each lane one row's dot product in Bullet's order.
      __m128 Inertia(__m128 v) const {
        const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(column[0], x), _mm_mul_ps(column[1], y)),
                          _mm_mul_ps(column[2], z));
      }
      __m128 column[3];
      __m128 factor, invMass, velocity, spin;
    };

    void ConvertJoint(btSolverConstraint* rows, btTypedConstraint* constraint,
                      const btTypedConstraint::btConstraintInfo1& sizes, int a, int b,
                      const btContactSolverInfo& info) {
      const int count = sizes.m_numConstraintRows;
      const int iterations = constraint->getOverrideNumSolverIterations() > 0
                                 ? constraint->getOverrideNumSolverIterations()
                                 : info.m_numIterations;
      if (iterations > m_maxOverrideNumSolverIterations)
        m_maxOverrideNumSolverIterations = iterations;
      for (int r = 0; r < count; ++r) {
        // Cleared as Bullet's memset clears it, in whole lanes (its string store goes eight
        // bytes a step).
        static_assert(sizeof(btSolverConstraint) % 16 == 0);
        float* clear = reinterpret_cast<float*>(&rows[r]);
        for (size_t k = 0; k < sizeof(btSolverConstraint) / 16; ++k)
          _mm_storeu_ps(clear + 4 * k, _mm_setzero_ps());
        rows[r].m_lowerLimit = -SIMD_INFINITY;
        rows[r].m_upperLimit = SIMD_INFINITY;
        rows[r].m_solverBodyIdA = a;
        rows[r].m_solverBodyIdB = b;
        rows[r].m_overrideNumSolverIterations = iterations;
      }
      btTypedConstraint::btConstraintInfo2 fill;
      fill.fps = 1.f / info.m_timeStep;
      fill.erp = info.m_erp;
      fill.m_J1linearAxis = rows->m_contactNormal1;
      fill.m_J1angularAxis = rows->m_relpos1CrossNormal;
      fill.m_J2linearAxis = rows->m_contactNormal2;
      fill.m_J2angularAxis = rows->m_relpos2CrossNormal;
      fill.rowskip = sizeof(btSolverConstraint) / sizeof(btScalar);
      rows->m_cfm = info.m_globalCfm;
      fill.m_constraintError = &rows->m_rhs;
      fill.cfm = &rows->m_cfm;
      fill.m_lowerLimit = &rows->m_lowerLimit;
      fill.m_upperLimit = &rows->m_upperLimit;
      fill.m_numIterations = info.m_numIterations;
      fill.m_damping = info.m_damping;
      constraint->getInfo2(&fill);

      const JointSide sideA(constraint->getRigidBodyA(), m_tmpSolverBodyPool[a]);
      const JointSide sideB(constraint->getRigidBodyB(), m_tmpSolverBodyPool[b]);
      const btScalar breaking = constraint->getBreakingImpulseThreshold();
      const btScalar damping = fill.m_damping;
      for (int r = 0; r < count; ++r) {
        btSolverConstraint& c = rows[r];
        if (c.m_upperLimit >= breaking) c.m_upperLimit = breaking;
        if (c.m_lowerLimit <= -breaking) c.m_lowerLimit = -breaking;
        c.m_originalContactPoint = constraint;
        const __m128 t1 = Lanes(c.m_relpos1CrossNormal), n1 = Lanes(c.m_contactNormal1);
        const __m128 t2 = Lanes(c.m_relpos2CrossNormal), n2 = Lanes(c.m_contactNormal2);
        const __m128 turnA = sideA.Inertia(t1), turnB = sideB.Inertia(t2);
        _mm_storeu_ps(c.m_angularComponentA.m_floats,
                      _mm_and_ps(_mm_mul_ps(turnA, sideA.factor), kXyz));
        _mm_storeu_ps(c.m_angularComponentB.m_floats,
                      _mm_and_ps(_mm_mul_ps(turnB, sideB.factor), kXyz));
        btScalar sum = SumXyz(_mm_mul_ps(_mm_mul_ps(n1, sideA.invMass), n1));
        sum += SumXyz(_mm_mul_ps(turnA, t1));
        sum += SumXyz(_mm_mul_ps(_mm_mul_ps(n2, sideB.invMass), n2));
        sum += SumXyz(_mm_mul_ps(turnB, t2));
        c.m_jacDiagABInv = btFabs(sum) > SIMD_EPSILON ? 1.f / sum : 0.f;
        const btScalar along1 =
            SumXyz(_mm_mul_ps(n1, sideA.velocity)) + SumXyz(_mm_mul_ps(t1, sideA.spin));
        const btScalar along2 =
            SumXyz(_mm_mul_ps(n2, sideB.velocity)) + SumXyz(_mm_mul_ps(t2, sideB.spin));
        const btScalar velocityError = 0.f - (along1 + along2) * damping;
        c.m_rhs = c.m_rhs * c.m_jacDiagABInv + velocityError * c.m_jacDiagABInv;
        c.m_appliedImpulse = 0.f;
      }
    }
#endif
  };
  Solver solver;
  // stepSimulation keeps its own clock and drops or adds substeps to match it; one engine step
  // must be exactly one physics step.
  // Kinematic bodies are collision objects of the world but not among its moving bodies, so the
  // passes of a step that only concern bodies moved by forces never visit an animated crowd;
  // their velocities and bounds are brought up to date from the list of those that moved.
  class World : public btDiscreteDynamicsWorld {
   public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    Impl* impl = nullptr;
    void saveKinematicState(btScalar dt) override { impl->SaveKinematics(dt); }
    // The solver is the one part of a substep that reads kinematic velocities.
    void solveConstraints(btContactSolverInfo& info) override {
      impl->WorkOutTouchedVelocities();
      btDiscreteDynamicsWorld::solveConstraints(info);
    }
    void updateAabbs() override { impl->UpdateBounds(); }
    const btAlignedObjectArray<btRigidBody*>& MovingBodies() const {
      return m_nonStaticRigidBodies;
    }
    // Islands group the bodies that forces move; without any there is none to build, but
    // Bullet's pass would still walk every collision object (an animated crowd's bones) to
    // find that out, in every substep.
    void calculateSimulationIslands() override {
      if (m_nonStaticRigidBodies.size() == 0 && m_constraints.size() == 0) {
        getSimulationIslandManager()->getUnionFind().reset(0);
        return;
      }
      btDiscreteDynamicsWorld::calculateSimulationIslands();
    }
    // Bullet predicts every moving body's move here to sweep the fast convex ones ahead of their
    // contacts, but it sweeps no compound shape, and each body is one (which is also why
    // StepSettings::sweepFastBodies changes nothing yet): the prediction of their moves is
    // skipped, the rest of the pass kept.
    void createPredictiveContacts(btScalar timeStep) override {
      releasePredictiveContacts();
      for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->getCollisionShape()->isConvex())
          createPredictiveContactsInternal(&body, 1, timeStep);
        else
          body->setHitFraction(1.f);
      }
    }
    void StepExactly(btScalar dt, int substeps) {
      // Kinematic velocities come from the whole step's move; forces act over every substep.
      saveKinematicState(dt);
      applyGravity();
      for (int i = 0; i < substeps; ++i) {
        internalSingleStepSimulation(dt / substeps);
        synchronizeMotionStates();
      }
      clearForces();
    }
  };
  World world{&dispatcher, &broadphase, &solver, &config};

  Slots<BodyRec> bodies;
  Slots<ColliderRec> colliders;
  Slots<JointRec> joints;
  uint32_t layerMatrix[32];
  StepSettings settings;
  float dampingDt = 0.02f / StepSettings{}.substeps;
  std::vector<ContactPair> contacts;
  std::vector<BodyId> movedKinematics;  // since the last step
  std::vector<BodyId> longMoves;        // of this step, to sweep after it (see SaveKinematics)
  // Kinematic bodies whose velocities the step sets (see SaveKinematics), in no particular
  // order, each with the last step it moved in: the pass that finds those come to rest reads
  // this list alone, not a crowd's records.
  struct InMotion {
    BodyId id;
    int64_t lastMovedStep;
  };
  std::vector<InMotion> kinematicsInMotion;
  int64_t stepIndex = 0;
  std::vector<BodyId> staleBounds;

  Impl() {
    world.impl = this;
    layerFilter.impl = this;
    // Bodies against bodies and against the convex shapes of standalone colliders.
    constexpr int kConvex[] = {BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE,
                               CAPSULE_SHAPE_PROXYTYPE};
    std::pair<int, int> kinds[7] = {{COMPOUND_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE}};
    for (int i = 0; i < 3; ++i) {
      kinds[1 + i] = {COMPOUND_SHAPE_PROXYTYPE, kConvex[i]};
      kinds[4 + i] = {kConvex[i], COMPOUND_SHAPE_PROXYTYPE};
    }
    for (int i = 0; i < 7; ++i) {
      singleChildPairs[i].bullets =
          config.getCollisionAlgorithmCreateFunc(kinds[i].first, kinds[i].second);
      dispatcher.registerCollisionCreateFunc(kinds[i].first, kinds[i].second, &singleChildPairs[i]);
    }
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&layerFilter);
    std::fill(std::begin(layerMatrix), std::end(layerMatrix), 0xffffffffu);
    world.setGravity(btVector3(0, -9.81f, 0));
    ApplySolverSettings();
  }

  void ApplySolverSettings() {
    btContactSolverInfo& info = world.getSolverInfo();
    info.m_numIterations = settings.solverIterations;
    info.m_splitImpulse = settings.splitImpulse;
    info.m_erp2 = settings.contactErp;
    info.m_splitImpulsePenetrationThreshold = -settings.splitImpulseDepth;
  }

  ~Impl() {
    for (JointRec* j : joints.Live())
      if (j->inWorld) world.removeConstraint(j->constraint.get());
    for (ColliderRec* c : colliders.Live())
      if (c->object) world.removeCollisionObject(c->object.get());
    for (BodyRec* b : bodies.Live()) world.removeRigidBody(b->rb.get());
  }

  // Lookups of ids the backend handed out itself: always live.
  BodyRec* Body(BodyId id) const {
    return bodies.Get(id);
  }
  ColliderRec* Collider(ColliderId id) const {
    return colliders.Get(id);
  }
  JointRec* Joint(JointId id) const {
    return joints.Get(id);
  }

  // Lookups of ids from outside, which may have outlived their record: a stale id is refused
  // with one line the first time, and the operation does nothing.
  template <class Rec>
  static Rec* Checked(const Slots<Rec>& slots, uint64_t id, const char* kind,
                      const char* operation) {
    if (Rec* rec = slots.Get(id)) return rec;
    if (slots.FirstComplaint(id))
      Log::Warning(std::string("physics: ") + operation + " on " +
                   (id == kNoId ? std::string("no ") + kind
                                : std::string("a removed ") + kind + " (slot " +
                                      std::to_string(id & 0xffffffffu) + ", generation " +
                                      std::to_string(id >> 32) + ")") +
                   "; ignored");
    return nullptr;
  }
  BodyRec* LiveBody(BodyId id, const char* operation) const {
    return Checked(bodies, id, "body", operation);
  }
  ColliderRec* LiveCollider(ColliderId id, const char* operation) const {
    return Checked(colliders, id, "collider", operation);
  }
  JointRec* LiveJoint(JointId id, const char* operation) const {
    return Checked(joints, id, "joint", operation);
  }

  static const Owner* OwnerOf(const btCollisionObject* o) {
    return static_cast<const Owner*>(o->getUserPointer());
  }

  // The collider a contact point or ray hit means: for a body, the compound child `index`.
  ColliderRec* Resolve(const btCollisionObject* o, int index) const {
    const Owner* owner = OwnerOf(o);
    if (!owner) return nullptr;
    if (owner->collider) return owner->collider;
    const BodyRec* b = owner->body;
    if (!b || b->solids.empty()) return nullptr;
    if (index < 0 || static_cast<size_t>(index) >= b->solids.size())
      return b->solids.size() == 1 ? Collider(b->solids[0]) : nullptr;
    return Collider(b->solids[static_cast<size_t>(index)]);
  }

  bool LayersCollide(int a, int b) const {
    return (layerMatrix[a & 31] >> (b & 31)) & 1u;
  }
  static int LayerOf(const Owner& o) {
    return o.collider ? o.collider->layer : o.body->layer;
  }

  // Pairs the object again from scratch, after its layer or the matrix changed.
  void Repair(btCollisionObject* o) {
    if (!o->getBroadphaseHandle()) return;
    world.refreshBroadphaseProxy(o);
    world.updateSingleAabb(o);
  }
  void RepairAll() {
    for (BodyRec* b : bodies.Live()) Repair(b->rb.get());
    for (ColliderRec* c : colliders.Live())
      if (c->object) Repair(c->object.get());
  }

  static bool IsDynamic(const BodyRec* b) {
    return b && !b->desc.isKinematic;
  }

  bool PairWanted(const btCollisionObject* a, const btCollisionObject* b) const {
    const Owner* oa = OwnerOf(a);
    const Owner* ob = OwnerOf(b);
    if (!oa || !ob) return false;
    if (oa->body && oa->body == ob->body) return false;  // a body never touches itself
    if (oa->body && !oa->body->desc.detectCollisions) return false;
    if (ob->body && !ob->body->desc.detectCollisions) return false;
    if (!LayersCollide(LayerOf(*oa), LayerOf(*ob))) return false;
    bool trigger =
        (oa->collider && oa->collider->trigger) || (ob->collider && ob->collider->trigger);
    // Solid contacts only matter when something can respond to them.
    return trigger || IsDynamic(oa->body) || IsDynamic(ob->body);
  }

  btTransform BodyFrame(const Pose& objectPose, Vec3 com) const {
    return btTransform(ToBt(objectPose.rotation),
                       ToBt(objectPose.position + objectPose.rotation * com));
  }
  Pose ObjectPose(const BodyRec& b) const {
    const btTransform& t = b.rb->getWorldTransform();
    Pose p = FromBt(t);
    p.position -= p.rotation * b.com;
    return p;
  }

  btTransform TriggerFrame(const BodyRec& b, const ColliderRec& c) const {
    Pose object = ObjectPose(b);
    Pose world{object.position + object.rotation * c.pose.position,
               object.rotation * c.pose.rotation};
    return ToBt(world) * btTransform(btQuaternion::getIdentity(), ToBt(c.shape.center));
  }

  void MoveTriggers(const BodyRec& b) {
    for (ColliderId id : b.triggers) {
      ColliderRec& c = *Collider(id);
      c.object->setWorldTransform(TriggerFrame(b, c));
    }
  }

  void AddToWorld(BodyRec& b) {
    if (b.desc.isKinematic)
      world.btCollisionWorld::addCollisionObject(b.rb.get(), kGroupKinematic, kMaskKinematic);
    else
      world.addRigidBody(b.rb.get(), kGroupBody, kMaskBody);
  }

  // Bodies that forces move and were placed by hand since the bounds were last brought up to
  // date (kinematic ones are brought up to date as the step begins, see SaveKinematics; one
  // placed before it changed over is here too). The step refreshes the bounds of everything
  // awake by itself; only a ray between steps needs them at once.
  void RefreshBounds() {
    for (BodyId id : staleBounds) {
      BodyRec* b = Body(id);
      if (!b || !b->boundsStale) continue;
      b->boundsStale = false;
      if (!b->desc.isKinematic) {
        world.updateSingleAabb(b->rb.get());
        for (ColliderId c : b->triggers) world.updateSingleAabb(Collider(c)->object.get());
        continue;
      }
      FitLooseBounds(*b);
      for (ColliderId c : b->triggers) FitLooseBounds(Collider(c)->object.get());
    }
    staleBounds.clear();
  }
  // The bounds pass of every substep: what was placed since the last one (bodies are placed only
  // between steps, so only the first substep finds any), then the awake bodies that forces move
  // and the triggers riding on them.
  void UpdateBounds() {
    RefreshBounds();
    const btAlignedObjectArray<btRigidBody*>& moving = world.MovingBodies();
    for (int i = 0; i < moving.size(); ++i) {
      btRigidBody* rb = moving[i];
      if (!rb->isActive()) continue;
      world.updateSingleAabb(rb);
      const Owner* owner = OwnerOf(rb);
      if (owner && owner->body)
        for (ColliderId id : owner->body->triggers)
          world.updateSingleAabb(Collider(id)->object.get());
    }
  }

  // An animated bone sways about where it stands. Its box in the broad phase is made this much
  // larger than the box it needs and is left alone while the needed one stays inside: the
  // broad phase then moves it into its set of still boxes after two passes and it costs nothing
  // more until it leaves its box. Pairs are still found: a box leaving the still set is paired
  // against both sets, and a moving body against both as well. A larger box only adds candidate
  // pairs, which the narrow phase and the rays test against the real shapes.
  static constexpr float kLooseMargin = 0.1f;
  void FitLooseBounds(btCollisionObject* o) {
    btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    if (!proxy) return;
    btVector3 lo, hi;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
    FitLooseBounds(o, proxy, lo, hi);
  }
  void FitLooseBounds(BodyRec& b) {
    btRigidBody* o = b.rb.get();
    btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    if (!proxy) return;
    btVector3 lo, hi;
    CompoundAabb(b.box, o->getWorldTransform(), lo, hi);
    FitLooseBounds(o, proxy, lo, hi);
  }
  void FitLooseBounds(btCollisionObject* o, btBroadphaseProxy* proxy, btVector3 lo, btVector3 hi) {
    // The same allowance for contacts that Bullet gives every box of its own.
    const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold,
                              gContactBreakingThreshold);
    lo -= threshold;
    hi += threshold;
    const btVector3& boxLo = proxy->m_aabbMin;
    const btVector3& boxHi = proxy->m_aabbMax;
    if (lo.x() >= boxLo.x() && lo.y() >= boxLo.y() && lo.z() >= boxLo.z() && hi.x() <= boxHi.x() &&
        hi.y() <= boxHi.y() && hi.z() <= boxHi.z())
      return;
    if ((hi - lo).length2() >= btScalar(1e12)) {
      world.updateSingleAabb(o);  // which refuses a box that large the way it always does
      return;
    }
    const btVector3 margin(kLooseMargin, kLooseMargin, kLooseMargin);
    broadphase.setAabb(proxy, lo - margin, hi + margin, &dispatcher);
  }

  // Everything a step needs of the kinematic bodies placed since the last one, in one pass over
  // them (a crowd's bones do not all fit in the cache, and every pass over them costs a fetch of
  // each): their velocities, which are their moves over the step, their boxes in the broad phase,
  // and whether a move was long enough to sweep. Nothing moves them during the step. A body
  // stays on the list of those in motion for one step after its last move, which brings its
  // velocity to rest.
  void SaveKinematics(btScalar dt) {
    ++stepIndex;
    for (BodyId id : movedKinematics) {
      BodyRec* b = Body(id);
      if (!b || !b->moved) continue;
      b->moved = false;
      if (!b->desc.isKinematic) {
        b->boundsStale = false;  // placed again as a whole when it changed over
        continue;
      }
      if (b->motionSlot == kNotInMotion) {
        b->motionSlot = static_cast<uint32_t>(kinematicsInMotion.size());
        kinematicsInMotion.push_back({id, stepIndex});
      } else {
        kinematicsInMotion[b->motionSlot].lastMovedStep = stepIndex;
      }
      LeaveVelocityDue(*b, dt, true);
      if (b->boundsStale) {
        b->boundsStale = false;
        FitLooseBounds(*b);
        for (ColliderId c : b->triggers) FitLooseBounds(Collider(c)->object.get());
      }
      if (b->desc.detectCollisions &&
          (b->rb->getWorldTransform().getOrigin() - b->sweptFrom.getOrigin()).length() >=
              SweepReach(*b))
        longMoves.push_back(id);
    }
    movedKinematics.clear();
    // Only a body that moved while kinematic has this step's mark. The others come to rest (or
    // have gone, or changed over), each one leaving the list to the last one listed; what each
    // body does does not depend on the others, so the list's order does not matter.
    for (size_t i = 0; i < kinematicsInMotion.size();) {
      if (kinematicsInMotion[i].lastMovedStep == stepIndex) {
        ++i;
        continue;
      }
      if (BodyRec* b = Body(kinematicsInMotion[i].id)) {
        if (b->desc.isKinematic) LeaveVelocityDue(*b, dt, false);
        b->motionSlot = kNotInMotion;
      }
      kinematicsInMotion[i] = kinematicsInMotion.back();
      kinematicsInMotion.pop_back();
      if (i < kinematicsInMotion.size())
        if (BodyRec* moved = Body(kinematicsInMotion[i].id))
          moved->motionSlot = static_cast<uint32_t>(i);
    }
  }

  // A kinematic body's velocity is its move over the last step it moved or came to rest in, as
  // Bullet works it out from the frame it stood in at the step before (the interpolation frame).
  // Only the solver reads it, where the body touches or is joined to a body that forces move,
  // and whoever asks for it: an animated crowd's bones seldom are, so a step leaves each
  // velocity due and it is worked out when first wanted, to the same bits.
  //
  // Where the body stood at the due step: its frame now, or before its first move since.
  static const btTransform& FrameAtDueStep(const BodyRec& b) {
    return b.moved ? b.sweptFrom : b.rb->getWorldTransform();
  }
  // `moved`: since the last step (b.moved, which the step has cleared already).
  void LeaveVelocityDue(BodyRec& b, float dt, bool moved) {
    // The older due step's frame is the one this step's move starts from.
    if (b.velocityDue != 0)
      b.rb->setInterpolationWorldTransform(moved ? b.sweptFrom : b.rb->getWorldTransform());
    b.velocityDue = stepIndex;
    b.velocityDt = dt;
  }
  static void WorkOutVelocity(BodyRec& b) {
    if (b.velocityDue == 0) return;
    b.velocityDue = 0;
    btRigidBody& rb = *b.rb;
    const btTransform& at = FrameAtDueStep(b);
    btVector3 linear, angular;
    btTransformUtil::calculateVelocity(rb.getInterpolationWorldTransform(), at, b.velocityDt,
                                       linear, angular);
    rb.setLinearVelocity(linear);
    rb.setAngularVelocity(angular);
    rb.setInterpolationLinearVelocity(linear);
    rb.setInterpolationAngularVelocity(angular);
    rb.setInterpolationWorldTransform(at);
  }
  static void WorkOutVelocity(const btCollisionObject* o) {
    if (!o->isKinematicObject()) return;
    const Owner* owner = OwnerOf(o);
    if (owner && owner->body && !owner->collider) WorkOutVelocity(*owner->body);
  }
  // Of the kinematic bodies in the step's contacts and joints.
  void WorkOutTouchedVelocities() {
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
      const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      WorkOutVelocity(m->getBody0());
      WorkOutVelocity(m->getBody1());
    }
    const int joints = world.getNumConstraints();
    for (int i = 0; i < joints; ++i) {
      const btTypedConstraint* j = world.getConstraint(i);
      WorkOutVelocity(&j->getRigidBodyA());
      WorkOutVelocity(&j->getRigidBodyB());
    }
  }

  // A joint between two bodies that only animation moves holds nothing: it leaves the solver
  // until one of them is handed to physics.
  void PlaceJoint(JointRec& j) {
    const BodyRec* a = Body(j.body);
    const BodyRec* b = j.connected == kNoId ? nullptr : Body(j.connected);
    bool wanted = (a && !a->desc.isKinematic) || (b && !b->desc.isKinematic);
    if (wanted == j.inWorld) return;
    if (wanted)
      world.addConstraint(j.constraint.get(), true);  // linked bodies never collide
    else
      world.removeConstraint(j.constraint.get());
    j.inWorld = wanted;
  }

  // Flags, mass and damping from the description; the body is out of the world meanwhile.
  void ApplyDesc(BodyRec& b) {
    btRigidBody& rb = *b.rb;
    const BodyDesc& d = b.desc;
    if (d.isKinematic) {
      rb.setCollisionFlags(rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      rb.setMassProps(0, btVector3(0, 0, 0));
      rb.forceActivationState(DISABLE_DEACTIVATION);
    } else {
      rb.setCollisionFlags(rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
      float mass = std::max(d.mass, 1e-4f);
      btVector3 inertia(mass * 0.1f, mass * 0.1f, mass * 0.1f);
      if (b.compound->getNumChildShapes() > 0) b.compound->calculateLocalInertia(mass, inertia);
      rb.setMassProps(mass, inertia);
      rb.forceActivationState(ACTIVE_TAG);
      rb.setDeactivationTime(0);
    }
    Sweep(b);
    rb.setAngularFactor(d.freezeRotation ? 0.0f : 1.0f);
    Damp(b);
    if (d.useGravity)
      rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    else
      rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb.updateInertiaTensor();
  }

  void Sweep(BodyRec& b) {
    bool swept = settings.sweepFastBodies && !b.desc.isKinematic && b.thinnest > 0;
    b.rb->setCcdMotionThreshold(swept ? b.thinnest : 0);
    b.rb->setCcdSweptSphereRadius(swept ? b.thinnest : 0);
  }

  void Damp(BodyRec& b) {
    float drag = b.desc.drag, angular = b.desc.angularDrag;
    if (!b.joints.empty()) {
      // Chains of soft joints jitter for ever without damping; with it they settle and sleep.
      drag = std::max(drag, settings.jointedDrag);
      angular = std::max(angular, settings.jointedAngularDrag);
      b.rb->setSleepingThresholds(settings.jointedSleepSpeed, settings.jointedSleepSpin);
    }
    b.rb->setDamping(BulletDamping(drag, dampingDt), BulletDamping(angular, dampingDt));
  }

  void ApplyGravity(BodyRec& b) {
    if (b.desc.isKinematic) return;
    b.rb->setGravity(b.desc.useGravity ? world.getGravity() : btVector3(0, 0, 0));
  }

  // Rebuilds the compound after its solid colliders changed; the object's pose stays.
  void RebuildShape(BodyRec& b) {
    WorkOutVelocity(b);  // from the frame that is about to change
    b.sweepReach = -1;
    Pose object = ObjectPose(b);
    world.removeRigidBody(b.rb.get());
    Vec3 com(0);
    float total = 0;
    for (ColliderId id : b.solids) {
      ColliderRec& c = *Collider(id);
      float w = std::max(Volume(c.shape), 1e-6f);
      com += w * (c.pose.position + c.pose.rotation * c.shape.center);
      total += w;
    }
    b.com = total > 0 ? com / total : Vec3(0);
    b.thinnest = 0;
    for (ColliderId id : b.solids) {
      const ShapeDesc& shape = Collider(id)->shape;
      float half = shape.kind == ShapeKind::Box
                       ? 0.5f * std::min({std::abs(shape.size.x), std::abs(shape.size.y),
                                          std::abs(shape.size.z)})
                       : std::abs(shape.radius);
      b.thinnest = b.thinnest > 0 ? std::min(b.thinnest, half) : half;
    }
    auto compound =
        std::make_unique<btCompoundShape>(b.solids.size() > 4, static_cast<int>(b.solids.size()));
    for (ColliderId id : b.solids) {
      ColliderRec& c = *Collider(id);
      btTransform local(ToBt(c.pose.rotation),
                        ToBt(c.pose.position + c.pose.rotation * c.shape.center - b.com));
      compound->addChildShape(local, c.btShape.get());
    }
    b.rb->setCollisionShape(compound.get());
    b.compound = std::move(compound);
    b.box = CompoundBox::Of(*b.compound);
    b.rb->setWorldTransform(BodyFrame(object, b.com));
    b.rb->setInterpolationWorldTransform(b.rb->getWorldTransform());
    ApplyDesc(b);
    AddToWorld(b);
    ApplyGravity(b);
  }

  void CollectContacts() {
    contacts.clear();
    int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      const btCollisionObject* a = m->getBody0();
      const btCollisionObject* b = m->getBody1();
      const Owner* oa = OwnerOf(a);
      const Owner* ob = OwnerOf(b);
      if (!oa || !ob) continue;
      // Manifolds of pairs that stopped being processed keep old points.
      if ((oa->body && !oa->body->desc.detectCollisions) ||
          (ob->body && !ob->body->desc.detectCollisions))
        continue;
      for (int j = 0; j < m->getNumContacts(); ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        ColliderRec* ca = Resolve(a, pt.m_index0);
        ColliderRec* cb = Resolve(b, pt.m_index1);
        if (!ca || !cb || ca == cb) continue;
        bool trigger = ca->trigger || cb->trigger;
        if (pt.getDistance() > (trigger ? kOverlapDistance : kTouchDistance)) continue;
        if (!LayersCollide(ca->layer, cb->layer)) continue;
        ContactPair p{std::min(ca->id, cb->id), std::max(ca->id, cb->id), trigger};
        contacts.push_back(p);
      }
    }
    std::sort(contacts.begin(), contacts.end());
    contacts.erase(std::unique(contacts.begin(), contacts.end()), contacts.end());
  }

  // A move shorter than this sweeps none of the body's colliders: the overlap test of the step
  // sees that far for each of them. Asked once per set of colliders, so a crowd's bones that
  // an animation moves a little are passed over without a look at their colliders.
  float SweepReach(BodyRec& b) const {
    if (b.sweepReach < 0) {
      b.sweepReach = std::numeric_limits<float>::infinity();
      for (ColliderId id : b.solids)
        b.sweepReach = std::min(b.sweepReach, Collider(id)->boundingRadius);
      for (ColliderId id : b.triggers)
        b.sweepReach = std::min(b.sweepReach, Collider(id)->boundingRadius);
    }
    return b.sweepReach;
  }

  // A fast kinematic body (a flying bullet) can pass through a thin trigger between two steps:
  // its colliders are swept along the move, and what they cross counts as touched this step.
  void SweepMovedKinematics() {
    struct Sweep : btCollisionWorld::ConvexResultCallback {
      const Impl* impl = nullptr;
      const BodyRec* body = nullptr;
      const ColliderRec* swept = nullptr;
      std::vector<const ColliderRec*> hits;
      // Only what could count is handed to the narrow phase: the bones of the swept figure
      // overlap each other everywhere along the move, and a solid only counts against triggers.
      bool needsCollision(btBroadphaseProxy* proxy) const override {
        const Owner* owner = OwnerOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (!owner) return false;
        if (owner->body == body) return false;
        if (owner->body && !owner->body->desc.detectCollisions) return false;
        if (owner->collider) {
          if (!swept->trigger && !owner->collider->trigger) return false;
          return impl->LayersCollide(swept->layer, owner->collider->layer);
        }
        return swept->trigger;
      }
      btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        if (const ColliderRec* c = impl->Resolve(r.m_hitCollisionObject, index)) hits.push_back(c);
        return m_closestHitFraction;  // keep going: every crossing counts
      }
    };
    bool added = false;
    for (BodyId movedId : longMoves) {
      BodyRec* bp = Body(movedId);
      if (!bp || !bp->desc.isKinematic || !bp->desc.detectCollisions) continue;
      BodyRec& b = *bp;
      const btTransform& to = b.rb->getWorldTransform();
      btScalar distance = (to.getOrigin() - b.sweptFrom.getOrigin()).length();
      auto sweep = [&](const ColliderRec& c, const btTransform& local) {
        if (distance < c.boundingRadius) return;  // the overlap test of the step sees that far
        Sweep cb;
        cb.impl = this;
        cb.body = &b;
        cb.swept = &c;
        world.convexSweepTest(c.btShape.get(), b.sweptFrom * local, to * local, cb);
        for (const ColliderRec* other : cb.hits) {
          if (other == &c || (other->body != kNoId && other->body == b.id)) continue;
          if (!(c.trigger || other->trigger) || !LayersCollide(c.layer, other->layer)) continue;
          const BodyRec* ob = Body(other->body);
          if (ob && !ob->desc.detectCollisions) continue;
          contacts.push_back({std::min(c.id, other->id), std::max(c.id, other->id), true});
          added = true;
        }
      };
      for (int i = 0; i < b.compound->getNumChildShapes(); ++i)
        sweep(*Collider(b.solids[static_cast<size_t>(i)]), b.compound->getChildTransform(i));
      for (ColliderId id : b.triggers) {
        const ColliderRec& c = *Collider(id);
        btTransform local = btTransform(btQuaternion::getIdentity(), ToBt(-b.com)) * ToBt(c.pose) *
                            btTransform(btQuaternion::getIdentity(), ToBt(c.shape.center));
        sweep(c, local);
      }
    }
    longMoves.clear();
    if (added) {
      std::sort(contacts.begin(), contacts.end());
      contacts.erase(std::unique(contacts.begin(), contacts.end()), contacts.end());
    }
  }

  void RemoveJointNow(JointRec& j) {
    if (j.inWorld) world.removeConstraint(j.constraint.get());
    for (BodyId id : {j.body, j.connected}) {
      if (BodyRec* b = Body(id)) std::erase(b->joints, j.id);
    }
    joints.Erase(j.id);
  }

  // The Bullet bodies a joint holds together, or false when either id is stale.
  bool JointBodies(BodyId body, BodyId connected, const char* operation, btRigidBody*& child,
                   btRigidBody*& parent) const {
    BodyRec* c = LiveBody(body, operation);
    BodyRec* p = connected == kNoId ? nullptr : LiveBody(connected, operation);
    if (!c || (connected != kNoId && !p)) return false;
    child = c->rb.get();
    parent = p ? p->rb.get() : &btTypedConstraint::getFixedBody();
    return true;
  }

  JointRec& AddJoint(BodyId body, BodyId connected, std::unique_ptr<btTypedConstraint> c) {
    auto made = std::make_unique<JointRec>();
    made->body = body;
    made->connected = connected;
    c->setOverrideNumSolverIterations(settings.jointSolverIterations);
    made->constraint = std::move(c);
    JointRec& rec = joints.Insert(std::move(made));
    PlaceJoint(rec);
    for (BodyId id : {body, connected})
      if (BodyRec* b = Body(id)) {
        b->joints.push_back(rec.id);
        Damp(*b);
        b->rb->activate(true);
      }
    return rec;
  }
};

PhysicsBackend::PhysicsBackend() : impl_(std::make_unique<Impl>()) {}
PhysicsBackend::~PhysicsBackend() = default;

BodyId PhysicsBackend::AddBody(const BodyDesc& desc, const Pose& pose, int layer) {
  Impl& m = *impl_;
  auto rec = std::make_unique<Impl::BodyRec>();
  rec->desc = desc;
  rec->layer = layer;
  rec->compound = std::make_unique<btCompoundShape>(false, 0);
  rec->box = Impl::CompoundBox::Of(*rec->compound);
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, rec->compound.get());
  info.m_startWorldTransform = ToBt(pose);
  rec->rb = std::make_unique<btRigidBody>(info);
  rec->owner.body = rec.get();
  rec->rb->setUserPointer(&rec->owner);
  rec->rb->setInterpolationWorldTransform(rec->rb->getWorldTransform());
  // The kinematic flag has to be in place before the body enters the world.
  m.ApplyDesc(*rec);
  m.AddToWorld(*rec);
  m.ApplyGravity(*rec);
  return m.bodies.Insert(std::move(rec)).id;
}

void PhysicsBackend::RemoveBody(BodyId body) {
  Impl& m = *impl_;
  Impl::BodyRec* found = m.LiveBody(body, "RemoveBody");
  if (!found) return;
  Impl::BodyRec& b = *found;
  for (JointId j : std::vector<JointId>(b.joints)) m.RemoveJointNow(*m.Joint(j));
  for (ColliderId c : std::vector<ColliderId>(b.triggers)) RemoveCollider(c);
  m.world.removeRigidBody(b.rb.get());
  b.rb->setCollisionShape(nullptr);
  b.compound.reset();
  for (ColliderId c : b.solids) m.colliders.Erase(c);
  m.bodies.Erase(body);
}

void PhysicsBackend::SetBodyDesc(BodyId body, const BodyDesc& desc) {
  Impl& m = *impl_;
  Impl::BodyRec* found = m.LiveBody(body, "SetBodyDesc");
  if (!found || found->desc == desc) return;
  Impl::BodyRec& b = *found;
  Impl::WorkOutVelocity(b);  // a body changing over starts from its velocity as it stands
  bool modeChanged = b.desc.isKinematic != desc.isKinematic;
  m.world.removeRigidBody(b.rb.get());
  b.desc = desc;
  if (modeChanged) {
    // Animated bones hand over to physics from rest, where the animation left them.
    b.rb->setLinearVelocity(btVector3(0, 0, 0));
    b.rb->setAngularVelocity(btVector3(0, 0, 0));
    b.rb->setInterpolationWorldTransform(b.rb->getWorldTransform());
    b.rb->clearForces();
  }
  m.ApplyDesc(b);
  m.AddToWorld(b);
  m.ApplyGravity(b);
  if (modeChanged)
    for (JointId j : b.joints) m.PlaceJoint(*m.Joint(j));
  for (JointId j : b.joints)
    for (BodyId other : {m.Joint(j)->body, m.Joint(j)->connected})
      if (Impl::BodyRec* ob = m.Body(other)) ob->rb->activate(true);
}

const BodyDesc& PhysicsBackend::GetBodyDesc(BodyId body) const {
  static const BodyDesc kNone;
  const Impl::BodyRec* b = impl_->LiveBody(body, "GetBodyDesc");
  return b ? b->desc : kNone;
}

void PhysicsBackend::SetBodyPose(BodyId body, const Pose& pose) {
  Impl& m = *impl_;
  Impl::BodyRec* found = m.LiveBody(body, "SetBodyPose");
  if (!found) return;
  Impl::BodyRec& b = *found;
  btTransform t = m.BodyFrame(pose, b.com);
  if (b.desc.isKinematic && !b.moved) {
    b.sweptFrom = b.rb->getWorldTransform();
    b.moved = true;
    m.movedKinematics.push_back(b.id);
  }
  b.rb->setWorldTransform(t);
  if (!b.desc.isKinematic) {
    b.rb->setInterpolationWorldTransform(t);
    b.rb->activate(true);
  }
  if (b.hasTriggers) m.MoveTriggers(b);
  if (!b.boundsStale) {
    b.boundsStale = true;
    // Kinematic bodies are brought up to date from the list of those that moved.
    if (!b.desc.isKinematic) m.staleBounds.push_back(b.id);
  }
}

Pose PhysicsBackend::BodyPose(BodyId body) const {
  const Impl::BodyRec* b = impl_->LiveBody(body, "BodyPose");
  return b ? impl_->ObjectPose(*b) : Pose{};
}

Vec3 PhysicsBackend::CenterOfMass(BodyId body) const {
  const Impl::BodyRec* b = impl_->LiveBody(body, "CenterOfMass");
  return b ? FromBt(b->rb->getCenterOfMassPosition()) : Vec3(0);
}

void PhysicsBackend::SetBodyLayer(BodyId body, int layer) {
  Impl::BodyRec* b = impl_->LiveBody(body, "SetBodyLayer");
  if (!b || b->layer == layer) return;
  b->layer = layer;
  impl_->Repair(b->rb.get());
}

Vec3 PhysicsBackend::Velocity(BodyId body) const {
  Impl::BodyRec* b = impl_->LiveBody(body, "Velocity");
  if (!b) return Vec3(0);
  Impl::WorkOutVelocity(*b);
  return FromBt(b->rb->getLinearVelocity());
}

void PhysicsBackend::SetVelocity(BodyId body, Vec3 v) {
  Impl::BodyRec* found = impl_->LiveBody(body, "SetVelocity");
  if (!found) return;
  Impl::BodyRec& b = *found;
  if (b.desc.isKinematic) return;
  b.rb->setLinearVelocity(ToBt(v));
  b.rb->activate(true);
}

Vec3 PhysicsBackend::AngularVelocity(BodyId body) const {
  Impl::BodyRec* b = impl_->LiveBody(body, "AngularVelocity");
  if (!b) return Vec3(0);
  Impl::WorkOutVelocity(*b);
  return FromBt(b->rb->getAngularVelocity());
}

void PhysicsBackend::SetAngularVelocity(BodyId body, Vec3 w) {
  Impl::BodyRec* found = impl_->LiveBody(body, "SetAngularVelocity");
  if (!found) return;
  Impl::BodyRec& b = *found;
  if (b.desc.isKinematic || b.desc.freezeRotation) return;
  b.rb->setAngularVelocity(ToBt(w));
  b.rb->activate(true);
}

void PhysicsBackend::AddForce(BodyId body, Vec3 force, ForceMode mode) {
  Impl::BodyRec* found = impl_->LiveBody(body, "AddForce");
  if (!found) return;
  Impl::BodyRec& b = *found;
  if (b.desc.isKinematic) return;
  btRigidBody& rb = *b.rb;
  rb.activate(true);
  btVector3 f = ToBt(force);
  switch (mode) {
    case ForceMode::Force:
      rb.applyCentralForce(f);
      break;
    case ForceMode::Acceleration:
      rb.applyCentralForce(f / rb.getInvMass());
      break;
    case ForceMode::Impulse:
      rb.applyCentralImpulse(f);
      break;
    case ForceMode::VelocityChange:
      rb.setLinearVelocity(rb.getLinearVelocity() + f);
      break;
  }
}

void PhysicsBackend::AddTorque(BodyId body, Vec3 torque, ForceMode mode) {
  Impl::BodyRec* found = impl_->LiveBody(body, "AddTorque");
  if (!found) return;
  Impl::BodyRec& b = *found;
  if (b.desc.isKinematic || b.desc.freezeRotation) return;
  btRigidBody& rb = *b.rb;
  rb.activate(true);
  btVector3 t = ToBt(torque);
  if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) {
    // Scale by the world inertia so the mass drops out.
    btVector3 inv = rb.getInvInertiaDiagLocal();
    btVector3 diag(inv.x() > 0 ? 1 / inv.x() : 0, inv.y() > 0 ? 1 / inv.y() : 0,
                   inv.z() > 0 ? 1 / inv.z() : 0);
    const btMatrix3x3& r = rb.getWorldTransform().getBasis();
    t = r * (diag * (r.transpose() * t));
  }
  switch (mode) {
    case ForceMode::Force:
    case ForceMode::Acceleration:
      rb.applyTorque(t);
      break;
    case ForceMode::Impulse:
    case ForceMode::VelocityChange:
      rb.applyTorqueImpulse(t);
      break;
  }
}

void PhysicsBackend::AddForceAtPosition(BodyId body, Vec3 force, Vec3 worldPoint, ForceMode mode) {
  Impl::BodyRec* found = impl_->LiveBody(body, "AddForceAtPosition");
  if (!found) return;
  Impl::BodyRec& b = *found;
  if (b.desc.isKinematic) return;
  btRigidBody& rb = *b.rb;
  rb.activate(true);
  btVector3 f = ToBt(force);
  btVector3 rel = ToBt(worldPoint) - rb.getCenterOfMassPosition();
  if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) f /= rb.getInvMass();
  if (mode == ForceMode::Force || mode == ForceMode::Acceleration)
    rb.applyForce(f, rel);
  else
    rb.applyImpulse(f, rel);
}

bool PhysicsBackend::IsSleeping(BodyId body) const {
  const Impl::BodyRec* b = impl_->LiveBody(body, "IsSleeping");
  return b && !b->rb->isActive();
}

void PhysicsBackend::WakeUp(BodyId body) {
  if (Impl::BodyRec* b = impl_->LiveBody(body, "WakeUp")) b->rb->activate(true);
}

ColliderId PhysicsBackend::AddCollider(const ShapeDesc& shape, bool isTrigger, BodyId body,
                                       const Pose& pose, int layer) {
  Impl& m = *impl_;
  Impl::BodyRec* b = body == kNoId ? nullptr : m.LiveBody(body, "AddCollider");
  if (body != kNoId && !b) return kNoId;
  auto rec = std::make_unique<Impl::ColliderRec>();
  rec->shape = shape;
  rec->trigger = isTrigger;
  rec->body = body;
  rec->pose = pose;
  rec->layer = layer;
  rec->btShape = MakeShape(shape);
  btVector3 center;
  if (rec->btShape) rec->btShape->getBoundingSphere(center, rec->boundingRadius);
  Impl::ColliderRec& c = m.colliders.Insert(std::move(rec));
  c.owner.collider = &c;
  if (b && !isTrigger) {
    b->solids.push_back(c.id);
    m.RebuildShape(*b);
    return c.id;
  }
  c.object = std::make_unique<btCollisionObject>();
  c.object->setCollisionShape(c.btShape.get());
  c.object->setUserPointer(&c.owner);
  int flags = isTrigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
  if (b) {
    c.owner.body = b;
    b->triggers.push_back(c.id);
    b->hasTriggers = true;
    b->sweepReach = -1;
    // Rides on its body: moved by us, and awake so it pairs with static colliders.
    c.object->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    c.object->forceActivationState(DISABLE_DEACTIVATION);
    c.object->setWorldTransform(m.TriggerFrame(*b, c));
    m.world.addCollisionObject(c.object.get(), kGroupBody, kMaskBody);
  } else {
    c.object->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
    c.object->setWorldTransform(ToBt(pose) *
                                btTransform(btQuaternion::getIdentity(), ToBt(shape.center)));
    if (isTrigger)
      m.world.addCollisionObject(c.object.get(), kGroupStaticTrigger, kMaskStaticTrigger);
    else
      m.world.addCollisionObject(c.object.get(), kGroupStatic, kMaskStatic);
    c.object->forceActivationState(ISLAND_SLEEPING);
    m.world.updateSingleAabb(c.object.get());
  }
  return c.id;
}

void PhysicsBackend::RemoveCollider(ColliderId collider) {
  Impl& m = *impl_;
  Impl::ColliderRec* c = m.LiveCollider(collider, "RemoveCollider");
  if (!c) return;
  if (c->object) {
    m.world.removeCollisionObject(c->object.get());
    if (Impl::BodyRec* b = m.Body(c->body)) {
      std::erase(b->triggers, collider);
      b->hasTriggers = !b->triggers.empty();
      b->sweepReach = -1;
    }
    m.colliders.Erase(collider);
    return;
  }
  Impl::BodyRec& b = *m.Body(c->body);  // a solid collider goes with its body
  std::erase(b.solids, collider);
  m.RebuildShape(b);  // the old shape must be out of the compound before it goes
  m.colliders.Erase(collider);
}

void PhysicsBackend::SetStaticColliderPose(ColliderId collider, const Pose& pose) {
  Impl& m = *impl_;
  Impl::ColliderRec* c = m.LiveCollider(collider, "SetStaticColliderPose");
  if (!c) return;
  assert(c->body == kNoId && "only static colliders are placed by hand");
  if (c->body != kNoId) return;
  c->pose = pose;
  c->object->setWorldTransform(ToBt(pose) *
                               btTransform(btQuaternion::getIdentity(), ToBt(c->shape.center)));
  m.world.updateSingleAabb(c->object.get());
}

void PhysicsBackend::SetColliderLayer(ColliderId collider, int layer) {
  Impl::ColliderRec* c = impl_->LiveCollider(collider, "SetColliderLayer");
  if (!c || c->layer == layer) return;
  c->layer = layer;
  // A solid collider pairs as its body does; its own layer counts for its contacts only.
  if (c->object) impl_->Repair(c->object.get());
}

BodyId PhysicsBackend::ColliderBody(ColliderId collider) const {
  const Impl::ColliderRec* c = impl_->LiveCollider(collider, "ColliderBody");
  return c ? c->body : kNoId;
}

void PhysicsBackend::SetLayerCollision(int a, int b, bool collide) {
  assert(a >= 0 && a < 32 && b >= 0 && b < 32);
  uint32_t* m = impl_->layerMatrix;
  if (impl_->LayersCollide(a, b) == collide) return;
  if (collide) {
    m[a] |= 1u << b;
    m[b] |= 1u << a;
  } else {
    m[a] &= ~(1u << b);
    m[b] &= ~(1u << a);
  }
  impl_->RepairAll();
}

bool PhysicsBackend::LayersCollide(int a, int b) const {
  return impl_->LayersCollide(a, b);
}

JointId PhysicsBackend::AddConeTwist(const ConeTwistDesc& d) {
  Impl& m = *impl_;
  btRigidBody *childBody, *parentBody;
  if (!m.JointBodies(d.body, d.connected, "AddConeTwist", childBody, parentBody)) return kNoId;
  btRigidBody& child = *childBody;
  btRigidBody& parent = *parentBody;
  // Bullet's twist limit is symmetric: turn the child's frame back by the middle of the two
  // twist limits. Turning the parent's instead would turn the swing ellipse with it.
  float mid = Radians(0.5f * (d.lowTwistLimit + d.highTwistLimit));
  float half = Radians(0.5f * std::abs(d.highTwistLimit - d.lowTwistLimit));
  btTransform frame(FrameBasis(d.twistAxis, d.swingAxis), ToBt(d.anchor));
  btTransform childFrame = frame * btTransform(btQuaternion(btVector3(1, 0, 0), -mid));
  btTransform inParent = parent.getWorldTransform().inverse() * frame;
  btTransform inChild = child.getWorldTransform().inverse() * childFrame;
  auto c =
      std::make_unique<ConeTwistJoint>(parent, child, inParent, inChild, m.world.getSolverInfo());
  // Bullet's frame: x twist, swing span 2 about y, swing span 1 about z.
  c->setLimit(Radians(std::abs(d.swingLimit2)), Radians(std::abs(d.swingLimit1)), half);
  return m.AddJoint(d.body, d.connected, std::move(c)).id;
}

JointId PhysicsBackend::AddHinge(const HingeDesc& d) {
  Impl& m = *impl_;
  btRigidBody *childBody, *parentBody;
  if (!m.JointBodies(d.body, d.connected, "AddHinge", childBody, parentBody)) return kNoId;
  btRigidBody& child = *childBody;
  btRigidBody& parent = *parentBody;
  // Bullet's hinge turns about the frame's z axis.
  btMatrix3x3 basis = FrameBasis(d.axis, Vec3(0, 1, 0));
  btMatrix3x3 zAxis(basis[0][1], basis[0][2], basis[0][0], basis[1][1], basis[1][2], basis[1][0],
                    basis[2][1], basis[2][2], basis[2][0]);
  btTransform frame(zAxis, ToBt(d.anchor));
  btTransform inParent = parent.getWorldTransform().inverse() * frame;
  btTransform inChild = child.getWorldTransform().inverse() * frame;
  auto c = std::make_unique<btHingeConstraint>(parent, child, inParent, inChild);
  if (d.useLimits) c->setLimit(Radians(d.minAngle), Radians(d.maxAngle));
  Impl::JointRec& rec = m.AddJoint(d.body, d.connected, std::move(c));
  rec.isHinge = true;
  rec.hingeLimited = d.useLimits;
  rec.hingeMin = d.minAngle;
  rec.hingeMax = d.maxAngle;
  return rec.id;
}

void PhysicsBackend::RemoveJoint(JointId joint) {
  if (Impl::JointRec* j = impl_->LiveJoint(joint, "RemoveJoint")) impl_->RemoveJointNow(*j);
}

bool PhysicsBackend::JointExists(JointId joint) const {
  return impl_->Joint(joint) != nullptr;
}

float PhysicsBackend::JointLimitExcess(JointId joint) const {
  const Impl::JointRec* j = impl_->LiveJoint(joint, "JointLimitExcess");
  if (!j) return 0;
  if (j->isHinge) {
    if (!j->hingeLimited) return 0;
    float angle = Degrees(static_cast<btHingeConstraint*>(j->constraint.get())->getHingeAngle());
    return std::max({0.0f, j->hingeMin - angle, angle - j->hingeMax});
  }
  auto* c = static_cast<btConeTwistConstraint*>(j->constraint.get());
  btQuaternion qa = (c->getRigidBodyA().getWorldTransform() * c->getAFrame()).getRotation();
  btQuaternion qb = (c->getRigidBodyB().getWorldTransform() * c->getBFrame()).getRotation();
  Quat q = FromBt(qa.inverse() * qb);
  if (q.w < 0) q = -q;
  // Split into a twist about x and a swing of the x axis, as the joint itself does.
  Quat twist = glm::normalize(Quat(q.w, q.x, 0, 0));
  Quat swing = q * glm::inverse(twist);
  float twistAngle = 2 * std::atan2(twist.x, twist.w);
  if (twistAngle > glm::pi<float>()) twistAngle -= glm::two_pi<float>();
  if (twistAngle < -glm::pi<float>()) twistAngle += glm::two_pi<float>();
  float twistExcess = std::max(0.0f, std::abs(twistAngle) - c->getTwistSpan());
  float swingAngle = 2 * std::acos(std::clamp(std::abs(swing.w), 0.0f, 1.0f));
  float swingExcess = 0;
  float s = std::sqrt(swing.y * swing.y + swing.z * swing.z);
  if (swingAngle > 1e-4f && s > 1e-6f) {
    float ay = swing.y / s, az = swing.z / s;
    float ly = std::max(c->getSwingSpan2(), 1e-3f), lz = std::max(c->getSwingSpan1(), 1e-3f);
    // The limit along this direction of the elliptical cone.
    float limit = 1.0f / std::sqrt((ay * ay) / (ly * ly) + (az * az) / (lz * lz));
    swingExcess = std::max(0.0f, swingAngle - limit);
  }
  return Degrees(std::max(twistExcess, swingExcess));
}

void PhysicsBackend::Step(float dt) {
  Impl& m = *impl_;
  if (dt <= 0) return;
  float substep = dt / m.settings.substeps;
  if (std::abs(substep - m.dampingDt) > 1e-7f) {
    m.dampingDt = substep;
    for (Impl::BodyRec* b : m.bodies.Live()) m.Damp(*b);
  }
  // Bullet keeps the time a body must stay slow before it sleeps in a global: every backend
  // puts its own there before it steps.
  gDeactivationTime = m.settings.sleepDelay;
  m.world.StepExactly(dt, m.settings.substeps);
  // Only bodies that forces move carry their triggers along here: a walk over every body would
  // visit each bone of an animated crowd in every step.
  const btAlignedObjectArray<btRigidBody*>& moving = m.world.MovingBodies();
  for (int i = 0; i < moving.size(); ++i) {
    const Impl::Owner* owner = Impl::OwnerOf(moving[i]);
    if (!owner || !owner->body || !moving[i]->isActive()) continue;
    const Impl::BodyRec& b = *owner->body;
    if (!b.triggers.empty() && !b.desc.isKinematic) m.MoveTriggers(b);
  }
  m.CollectContacts();
  m.SweepMovedKinematics();
}

const StepSettings& PhysicsBackend::GetStepSettings() const {
  return impl_->settings;
}

void PhysicsBackend::SetStepSettings(const StepSettings& settings) {
  Impl& m = *impl_;
  m.settings = settings;
  m.settings.substeps = std::max(settings.substeps, 1);
  m.ApplySolverSettings();
  for (Impl::JointRec* j : m.joints.Live())
    j->constraint->setOverrideNumSolverIterations(m.settings.jointSolverIterations);
  for (Impl::BodyRec* b : m.bodies.Live()) {
    m.Damp(*b);
    m.Sweep(*b);
  }
}

const std::vector<ContactPair>& PhysicsBackend::Contacts() const {
  return impl_->contacts;
}

bool PhysicsBackend::Raycast(Vec3 origin, Vec3 direction, float maxDistance,
                             const std::function<bool(ColliderId)>& accept,
                             BackendRayHit& hit) const {
  float len = glm::length(direction);
  if (!(len > 1e-12f) || !(maxDistance > 0)) return false;
  Vec3 dir = direction / len;
  float reach = std::min(maxDistance, kLongestRay);

  struct Callback : btCollisionWorld::RayResultCallback {
    const Impl* impl = nullptr;
    const std::function<bool(ColliderId)>* accept = nullptr;
    ColliderId best = kNoId;
    btVector3 normal{0, 0, 0};
    // Our filtering is by collider; Bullet's group test both ways would miss static objects.
    bool needsCollision(btBroadphaseProxy*) const override { return true; }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
      int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
      const Impl::ColliderRec* c = impl->Resolve(r.m_collisionObject, index);
      if (!c || (*accept && !(*accept)(c->id))) return m_closestHitFraction;
      if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
      m_closestHitFraction = r.m_hitFraction;
      m_collisionObject = r.m_collisionObject;
      best = c->id;
      normal = normalInWorld
                   ? r.m_hitNormalLocal
                   : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
      return r.m_hitFraction;
    }
  } cb;
  cb.impl = impl_.get();
  cb.accept = &accept;
  btVector3 from = ToBt(origin);
  btVector3 to = ToBt(origin + dir * reach);
  impl_->world.rayTest(from, to, cb);
  // Bodies placed since the last bounds pass may lie beyond their old boxes, where the broad
  // phase does not look: they are tried one by one. Refreshing their boxes here instead would
  // move them in the broad phase before the step does, and the step would then pair them in
  // another order than it would have without the ray.
  const btTransform rayFrom(btQuaternion::getIdentity(), from);
  const btTransform rayTo(btQuaternion::getIdentity(), to);
  auto tryOne = [&](btCollisionObject* o) {
    btCollisionWorld::rayTestSingle(rayFrom, rayTo, o, o->getCollisionShape(),
                                    o->getWorldTransform(), cb);
  };
  for (const std::vector<BodyId>* placed : {&impl_->staleBounds, &impl_->movedKinematics})
    for (BodyId id : *placed) {
      const Impl::BodyRec* b = impl_->Body(id);
      if (!b || !b->boundsStale) continue;
      tryOne(b->rb.get());
      for (ColliderId c : b->triggers) tryOne(impl_->Collider(c)->object.get());
    }
  if (cb.best == kNoId) return false;
  hit.collider = cb.best;
  hit.distance = cb.m_closestHitFraction * reach;
  hit.point = origin + dir * hit.distance;
  Vec3 n = FromBt(cb.normal);
  hit.normal = glm::length(n) > 1e-12f ? glm::normalize(n) : -dir;
  return true;
}

bool PhysicsBackend::RaycastShape(const ShapeDesc& shape, const Pose& pose, Vec3 origin,
                                  Vec3 direction, float maxDistance, BackendRayHit& hit) {
  float len = glm::length(direction);
  if (!(len > 1e-12f) || !(maxDistance > 0)) return false;
  Vec3 dir = direction / len;
  float reach = std::min(maxDistance, kLongestRay);
  std::unique_ptr<btConvexShape> btShape = MakeShape(shape);
  btCollisionObject object;
  object.setCollisionShape(btShape.get());
  // Placed the way a collider of its own is placed in the world.
  object.setWorldTransform(ToBt(pose) *
                           btTransform(btQuaternion::getIdentity(), ToBt(shape.center)));
  btVector3 from = ToBt(origin);
  btVector3 to = ToBt(origin + dir * reach);
  btCollisionWorld::ClosestRayResultCallback cb(from, to);
  btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                  btTransform(btQuaternion::getIdentity(), to), &object,
                                  btShape.get(), object.getWorldTransform(), cb);
  if (!cb.hasHit()) return false;
  hit.collider = kNoId;
  hit.distance = cb.m_closestHitFraction * reach;
  hit.point = origin + dir * hit.distance;
  Vec3 n = FromBt(cb.m_hitNormalWorld);
  hit.normal = glm::length(n) > 1e-12f ? glm::normalize(n) : -dir;
  return true;
}

Vec3 PhysicsBackend::Gravity() const {
  return FromBt(impl_->world.getGravity());
}

void PhysicsBackend::SetGravity(Vec3 g) {
  impl_->world.setGravity(ToBt(g));
  for (Impl::BodyRec* b : impl_->bodies.Live()) impl_->ApplyGravity(*b);
}

int PhysicsBackend::BodyCount() const {
  return static_cast<int>(impl_->bodies.Size());
}

int PhysicsBackend::ColliderCount() const {
  return static_cast<int>(impl_->colliders.Size());
}

}  // namespace ls
