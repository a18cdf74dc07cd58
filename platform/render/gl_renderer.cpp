// The GL ES 3.0 side of the renderer. Shaders are `#version 300 es` and use nothing newer: Mesa
// hands out a 3.2 context when asked for 3.0, which hides mistakes that a phone would not.
//
// One frame: for each view, in order, the scene into its viewport of the frame target (opaque
// batches of instanced draws grouped by material and mesh, the sky where they left the far
// plane, the blob shadows in one instanced draw, transparent objects back to front, then the
// particles in one instanced draw and the world-space UI), all in the colours of the view's
// colour filter, then its post-processing in place: fringing over the corners where it moves
// pixels, and the vignette's ring; the UI layer on top of all. A
// window gets the frame target blitted to its back buffer, so screenshots read the same pixels in
// both modes.
#include <GLES3/gl3.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/core/log.h"
#include "platform/render/facing_groups.h"
#include "platform/render/graphics_context.h"
#include "platform/render/renderer.h"

namespace ls {
namespace {

// Lighting is worked out per vertex: the low-poly look does not need more, and the software
// rasteriser on CI machines is bound by per-pixel work. The textured variant is a program of its
// own rather than a branch, for the same reason; so is the swatched one, for a mesh whose every
// triangle takes one colour of its sheet (one texture coordinate at all three corners), which
// reads the texture per vertex: filtering, interpolation and a texture read per pixel cost more
// than all the rest of the shader on the software rasteriser, and give the same colour.
// The material's colour and whether it is lit come with each instance rather than as uniforms:
// on the software rasteriser a uniform that changes between draws costs the calling thread more
// than a whole small mesh, and objects of one mesh in different materials share one draw.
const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec4 aNormal0;
layout(location = 8) in vec4 aNormal1;
layout(location = 9) in vec4 aNormal2;
layout(location = 10) in vec4 aColor;
uniform mat4 uViewProjection;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFilter;
uniform highp vec4 uViewRow;  // the view matrix's depth row, negated: + is in front
// As the fragment shader has it.
uniform mediump vec4 uCeiling;
#ifdef FOGGED
out highp float vDepth;
#endif
#if defined(SWATCHED)
uniform sampler2D uTexture;
#endif
// The light times the material's colour (and the triangle's one of the sheet). A faceted mesh's
// triangle takes it from its last corner, the only one that carries the face's normal.
#ifdef FACETED
flat out vec4 vShade;
#else
out vec4 vShade;
#endif
#ifdef TEXTURED
out vec2 vUv;
#endif
void main() {
  mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
  vec3 normal = normalize(mat3(aNormal0.xyz, aNormal1.xyz, aNormal2.xyz) * aNormal);
  // The normal matrix's spare fourth row says whether the material is lit.
  vec3 shade =
      aNormal0.w > 0.5 ? uAmbient + uLightColor * max(dot(normal, uToLight), 0.0) : uFilter;
#ifdef FOGGED
#define CEILED(c) (c)  // the fog goes over the colour as lit, and the ceiling over that
#else
#define CEILED(c) min(c, uCeiling.rgb)
#endif
#if defined(SWATCHED)
  vec4 swatch = textureLod(uTexture, vec2(aUv.x, 1.0 - aUv.y), 0.0);
  vShade = vec4(CEILED(aColor.rgb * shade * swatch.rgb), aColor.a * swatch.a);
#elif defined(TEXTURED)
  vShade = aColor * vec4(shade, 1.0);  // the texture's read and the ceiling come per pixel
#else
  vShade = vec4(CEILED(aColor.rgb * shade), aColor.a);
#endif
#ifdef TEXTURED
  vUv = vec2(aUv.x, 1.0 - aUv.y);
#endif
  vec4 world = model * vec4(aPosition, 1.0);
#ifdef FOGGED
  vDepth = dot(uViewRow, world);
#endif
  gl_Position = uViewProjection * world;
}
)";

// Fog goes by the depth in front of the camera: interpolated across a triangle it is exact at
// every pixel, so a ground plane whose corners lie far in the fog keeps its near middle clear,
// for one number per pixel rather than a distance worked out there. An object wholly nearer than
// the fog's start takes the variant without it, which shows the same pixels for less work.
// The view's colour filter comes in with the light, the ambient and the fog colour; the ceiling
// (the filter itself) keeps a surface lit past full white at the filter's colour, as a frame
// clamped first and filtered after would show it. Where a triangle's colour is one material
// colour (or one colour of its sheet) times the light, the colour and its ceiling are worked out
// per vertex: exact on the low-poly look's flat faces, and on the software rasteriser a min per
// pixel costs as much as a tenth of the frame. Only a texture read per pixel, or fog, which
// goes over the colour before the clamp, takes its ceiling per pixel.
const char* kMeshFragment = R"(
precision mediump float;
#ifdef FACETED
flat in vec4 vShade;
#else
in vec4 vShade;
#endif
uniform vec4 uCeiling;
#ifdef FOGGED
in highp float vDepth;
uniform vec3 uFogColor;
uniform highp vec2 uFog;  // start, 1 / (end - start)
#endif
#ifdef TEXTURED
in vec2 vUv;
uniform sampler2D uTexture;
#endif
out vec4 fragColor;
void main() {
  vec4 color = vShade;
#ifdef TEXTURED
  color *= texture(uTexture, vUv);
#endif
#ifdef FOGGED
  float fog = clamp((vDepth - uFog.x) * uFog.y, 0.0, 1.0);
  color.rgb = mix(color.rgb, uFogColor, fog);
#endif
#if defined(TEXTURED) || defined(FOGGED)
  color.rgb = min(color.rgb, uCeiling.rgb);
#endif
  fragColor = color;
}
)";

// The sky: one triangle over the view at the far plane, drawn after the opaque objects so that
// the depth test leaves only the pixels they did not cover to shade. Each corner carries its
// world ray, which a perspective view interpolates exactly.
const char* kSkyVertex = R"(#version 300 es
uniform highp mat4 uInverseViewProjection;
out highp vec3 vRay;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vec4 nearPoint = uInverseViewProjection * vec4(p, -1.0, 1.0);
  vec4 farPoint = uInverseViewProjection * vec4(p, 1.0, 1.0);
  vRay = farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(#version 300 es
precision mediump float;
in highp vec3 vRay;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uSunColor;
uniform highp vec3 uToSun;
uniform highp float uSunScale;  // 1 / (1 - cos(sun radius)); 0: no sun
out vec4 fragColor;
void main() {
  highp vec3 ray = normalize(vRay);
  // Flat at the horizon: a wide band of its colour, where the far set and the fog meet the sky.
  vec3 color = mix(uHorizon, uZenith, smoothstep(0.0, 0.9, ray.y));
  if (uSunScale > 0.0) {
    // The angle off the sun in sun radii, near enough for small angles without an acos.
    highp float off = sqrt(max(1.0 - dot(ray, uToSun), 0.0) * uSunScale);
    float disc = 1.0 - smoothstep(0.8, 1.0, off);
    float glow = 0.3 * exp(-0.4 * off);
    color = mix(color, uSunColor, max(disc, glow));
  }
  fragColor = vec4(color, 1.0);
}
)";

// Blob shadows: one instance of a four-corner strip per disc, lying flat on the ground, faded
// with the fog like the ground under it.
const char* kBlobVertex = R"(#version 300 es
layout(location = 0) in vec4 aDisc;  // centre, radius
layout(location = 1) in float aOpacity;
uniform highp mat4 uViewProjection;
uniform highp vec4 uViewRow;
uniform highp vec2 uFog;
out vec2 vCorner;
out float vAlpha;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1)) * 2.0 - 1.0;
  vCorner = corner;
  float fog = clamp((dot(uViewRow, vec4(aDisc.xyz, 1.0)) - uFog.x) * uFog.y, 0.0, 1.0);
  vAlpha = aOpacity * (1.0 - fog);
  vec3 p = aDisc.xyz + vec3(corner.x, 0.0, corner.y) * aDisc.w;
  gl_Position = uViewProjection * vec4(p, 1.0);
}
)";

const char* kBlobFragment = R"(#version 300 es
precision mediump float;
in vec2 vCorner;
in float vAlpha;
out vec4 fragColor;
void main() {
  float d = dot(vCorner, vCorner);
  if (d > 1.0) discard;
  fragColor = vec4(0.0, 0.0, 0.0, vAlpha * (1.0 - smoothstep(0.2, 1.0, d)));
}
)";

// Without fringing the view is drawn straight into the frame and darkened there by a multiplying
// blend, reading no texture. The circle inside, where the darkening starts, is left alone: the
// colour filter is in everything the view drew, so no pass goes over the whole view. The ring
// outside it is a few triangles, from a polygon inside that circle to one past the view's
// corners, and each pixel works out its own darkening from its distance to the centre. On the
// software rasteriser the pixels are shaded by all its threads at once, while every triangle goes
// through the one drawing thread, which is what a frame waits for: a web of rings fine enough to
// interpolate the curve within one level of 8-bit colour was two thousand triangles, a sixth of
// that thread's work in a frame, against a few instructions more per pixel spread over the rest.
constexpr int kShadeSides = 16;
struct ShadeCorner {
  float x, y;  // in the view's -1..1
};
const char* kShadeVertex = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
out vec2 vAway;  // from the view's centre, in view sizes
void main() {
  vAway = 0.5 * aPosition;
  gl_Position = vec4(aPosition, 0.0, 1.0);
}
)";

const char* kShadeFragment = R"(#version 300 es
precision mediump float;
in vec2 vAway;
uniform float uVignette;
out vec4 fragColor;
void main() {
  float t = clamp((length(vAway) - 0.3) / 0.38, 0.0, 1.0);
  float keep = 1.0 - uVignette * t * t * (3.0 - 2.0 * t);
  fragColor = vec4(keep, keep, keep, 1.0);
}
)";

// The ring's corners, the inner polygon's then the outer's, and its triangles: two per side.
struct ShadeWeb {
  std::vector<ShadeCorner> corners;
  std::vector<uint16_t> indices;
};
ShadeWeb MakeShadeWeb() {
  ShadeWeb web;
  // The inner polygon's corners lie on the circle where the darkening starts, so its sides stay
  // inside it; the outer one lies far enough out for its sides to clear the view's corners.
  for (const float radius : {0.3f, 0.72f / std::cos(3.14159265f / kShadeSides)})
    for (int side = 0; side < kShadeSides; ++side) {
      const float angle = 6.2831853f * static_cast<float>(side) / kShadeSides;
      web.corners.push_back({2 * radius * std::cos(angle), 2 * radius * std::sin(angle)});
    }
  auto at = [](int ring, int side) {
    return static_cast<uint16_t>(ring * kShadeSides + side % kShadeSides);
  };
  for (int side = 0; side < kShadeSides; ++side)
    for (uint16_t i :
         {at(0, side), at(1, side), at(1, side + 1), at(0, side), at(1, side + 1), at(0, side + 1)})
      web.indices.push_back(i);
  return web;
}

const char* kFullScreenVertex = R"(#version 300 es
out vec2 vUv;
void main() {
  // One triangle that covers the screen.
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The fringing, over the corners where it moves pixels, reading a copy of those corners.
const char* kPostFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
uniform sampler2D uScene;
uniform float uAberration;
uniform ivec4 uRect;  // the view's first and last pixel
out vec4 fragColor;
void main() {
  vec2 fromCenter = vUv - 0.5;
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  vec3 color = texelFetch(uScene, pixel, 0).rgb;
  float away = length(fromCenter);
  // Red and blue drift apart towards the view's edges, never into a neighbouring view. The
  // drift grows with the cube of the distance from the centre, full in the corners: a far
  // target near the centre mark stays one figure rather than three.
  float corner = away * away * 2.0;
  vec2 shift = fromCenter * corner * uAberration * 0.025 * vec2(uRect.zw - uRect.xy + 1);
  color.r = texelFetch(uScene, clamp(pixel - ivec2(shift), uRect.xy, uRect.zw), 0).r;
  color.b = texelFetch(uScene, clamp(pixel + ivec2(shift), uRect.xy, uRect.zw), 0).b;
  fragColor = vec4(color, 1.0);
}
)";

const char* kUiVertex = R"(#version 300 es
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kUiFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * vColor; }
)";

// Panels, bars and tints carry no texture: a texture fetch per pixel would double what the
// software rasteriser spends on a full-screen panel.
const char* kUiColorFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// Each particle is one instance of a four-corner strip, spread out in view space so that it
// always faces the camera, and rounded off in the fragment shader.
const char* kParticleVertex = R"(#version 300 es
layout(location = 0) in vec4 aParticle;  // position, size
layout(location = 1) in vec4 aColor;
uniform mat4 uView;
uniform mat4 uProjection;
uniform vec3 uFilter;
out vec2 vCorner;
out vec4 vColor;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1)) * 2.0 - 1.0;
  vCorner = corner;
  vColor = vec4(aColor.rgb * uFilter, aColor.a);
  vec4 eye = uView * vec4(aParticle.xyz, 1.0);
  eye.xy += corner * aParticle.w * 0.5;
  gl_Position = uProjection * eye;
}
)";

const char* kParticleFragment = R"(#version 300 es
precision mediump float;
in vec2 vCorner;
in vec4 vColor;
out vec4 fragColor;
void main() {
  float d = dot(vCorner, vCorner);
  if (d > 1.0) discard;
  fragColor = vec4(vColor.rgb, vColor.a * (1.0 - smoothstep(0.5, 1.0, d)));
}
)";

const char* kWorldUiVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
uniform vec3 uFilter;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = vec4(aColor.rgb * uFilter, aColor.a);
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// The view's colour filter, multiplied into every colour the view draws rather than over the
// finished view: a pass over the whole view costs the software rasteriser as much as a quarter of
// the scene. A filter past white would only be clamped away by the frame.
Vec3 FilterOf(const FrameView& view) {
  const Color& f = view.post.colorFilter;
  return glm::clamp(Vec3(f.r, f.g, f.b), Vec3(0), Vec3(1));
}

// `c` as it shows through the filter, clamped first as the frame would clamp it.
Vec3 Filtered(const Color& c, Vec3 filter) {
  return glm::clamp(Vec3(c.r, c.g, c.b), Vec3(0), Vec3(1)) * filter;
}

GLuint Compile(GLenum kind, const char* source, std::string& error) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = std::string("shader does not compile: ") + log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// `prefix` goes right after the version line (the variant's defines).
GLuint Link(const char* vertex, const char* fragment, std::string& error,
            const std::string& prefix = {}) {
  bool versioned = std::strncmp(vertex, "#version", 8) == 0;
  std::string head = versioned ? "" : "#version 300 es\n" + prefix;
  std::string vsText = head + vertex, fsText = (versioned ? "" : head) + fragment;
  GLuint vs = Compile(GL_VERTEX_SHADER, vsText.c_str(), error);
  GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fsText.c_str(), error) : 0;
  if (!fs) {
    if (vs) glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    error = std::string("shader program does not link: ") + log;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

struct GpuMesh {
  GLuint vao = 0, vertices = 0, indices = 0;
  GLsizei count = 0;
  // Every triangle's corners share one texture coordinate, as on a mesh coloured from swatches
  // of a sheet: the texture is then read per vertex, not per pixel, to the same colour.
  bool uvPerTriangle = false;
  bool faceted = false;  // MeshData::faceted
  // A mesh with groups keeps its triangles twice in `indices`: as they come, for blended draws,
  // whose order shows, then group after group from `count` on.
  std::vector<FacingGroup> groups;
};

struct UiTexture {
  Image pixels;
  GLuint gl = 0;
  bool dirty = true;
};

struct UiRun {
  TextureHandle texture;
  int sortKey;
  size_t first, count;
  bool opaque = false;  // every corner at full opacity
};

// Whether the triangles are one quad over the whole frame: two halves of a rectangle that
// reaches past every edge, split along one diagonal.
bool CoversFrame(std::span<const UiVertex> triangles, int width, int height) {
  if (triangles.size() != 6) return false;
  float x0 = triangles[0].position.x, x1 = x0, y0 = triangles[0].position.y, y1 = y0;
  for (const UiVertex& v : triangles) {
    x0 = std::min(x0, v.position.x);
    x1 = std::max(x1, v.position.x);
    y0 = std::min(y0, v.position.y);
    y1 = std::max(y1, v.position.y);
  }
  if (!(x0 <= 0 && y0 <= 0 && x1 >= static_cast<float>(width) && y1 >= static_cast<float>(height)))
    return false;
  // Each triangle takes three corners of the rectangle and leaves out one; the two cover it
  // whole when the corners they leave out are opposite.
  int missing[2];
  for (int t = 0; t < 2; ++t) {
    int used = 0;
    for (int k = 0; k < 3; ++k) {
      const Vec2& p = triangles[static_cast<size_t>(t * 3 + k)].position;
      const bool left = p.x == x0, right = p.x == x1, low = p.y == y0, high = p.y == y1;
      if (!(left || right) || !(low || high)) return false;
      used |= 1 << ((right ? 1 : 0) | (high ? 2 : 0));
    }
    if (std::popcount(static_cast<unsigned>(used)) != 3) return false;
    missing[t] = std::countr_zero(static_cast<unsigned>(~used & 15));
  }
  return (missing[0] ^ missing[1]) == 3;
}

// A view's viewport in whole pixels of the frame.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

PixelRect ToPixels(const Vec4& viewport, int width, int height) {
  auto part = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
  float fw = static_cast<float>(width), fh = static_cast<float>(height);
  int x0 = static_cast<int>(std::lround(part(viewport.x) * fw));
  int y0 = static_cast<int>(std::lround(part(viewport.y) * fh));
  int x1 = static_cast<int>(std::lround(part(viewport.x + viewport.z) * fw));
  int y1 = static_cast<int>(std::lround(part(viewport.y + viewport.w) * fh));
  return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

// The fringing's drift of a channel along one axis of the view, in pixels, is
// |f| (fx^2 + fy^2) * strength * 0.05 * size, for f the pixel's offset from the view's centre in
// parts of the view (each within +-0.5), and a channel moves only where that reaches a whole
// pixel: out in the corners at the strengths our phases use. These are the corners' rectangles
// that hold every pixel whose red or blue may move (a pixel more on each side, for rounding);
// none when no pixel moves, one per corner otherwise, overlapping when the drift reaches the
// middle. `fringe` is the strength.
std::vector<PixelRect> FringedCorners(const PixelRect& rect, float fringe) {
  // Where the drift along an axis of `size` pixels reaches a pixel: the least offset along that
  // axis (with the other at its most), and the least offset across it (with this one at its
  // most); -1 when it reaches one nowhere.
  auto reach = [fringe](int size, float& along, float& across) {
    const float c = 1 / (fringe * 0.05f * static_cast<float>(size));  // |f| (fx^2 + fy^2) >= c
    if (c > 0.25f) {
      along = across = -1;
      return;
    }
    float lo = 0, hi = 0.5f;  // t (t^2 + 0.25) grows with t
    for (int i = 0; i < 24; ++i) {
      const float mid = (lo + hi) / 2;
      (mid * (mid * mid + 0.25f) < c ? lo : hi) = mid;
    }
    along = lo;
    across = std::sqrt(std::max(2 * c - 0.25f, 0.0f));
  };
  float xAlong, xAcross, yAlong, yAcross;
  reach(rect.width, xAlong, xAcross);
  reach(rect.height, yAlong, yAcross);
  if (xAlong < 0 && yAlong < 0) return {};
  // The least offsets from the centre, along x and along y, of a pixel that may move.
  const float fx = xAlong < 0 ? yAcross : yAlong < 0 ? xAlong : std::min(xAlong, yAcross);
  const float fy = xAlong < 0 ? yAlong : yAlong < 0 ? xAcross : std::min(xAcross, yAlong);
  // A pixel's offset is that of its centre: (p + 0.5) / size - 0.5.
  const int w = rect.width, h = rect.height;
  const int edgeX =
      std::clamp(static_cast<int>(std::ceil((0.5f - fx) * static_cast<float>(w))) + 1, 0, w);
  const int edgeY =
      std::clamp(static_cast<int>(std::ceil((0.5f - fy) * static_cast<float>(h))) + 1, 0, h);
  std::vector<PixelRect> corners;
  for (int right = 0; right < 2; ++right)
    for (int top = 0; top < 2; ++top)
      corners.push_back(
          {right ? rect.x + w - edgeX : rect.x, top ? rect.y + h - edgeY : rect.y, edgeX, edgeY});
  return corners;
}

// What one drawn object puts into the instance buffer.
struct InstanceData {
  float model[16];
  float normal[12];  // three columns; the first one's w: 1 lit, 0 unlit
  float color[4];    // the material's
};

struct Visible {
  const DrawItem* item;
  const MeshData* mesh;  // the item's mesh or a coarser version of it
  const Material* material;
  bool mirrored;
  float depth;
  float farthest;       // in front of the camera, the far side of its bounds
  float drawReach = 0;  // the least `farthest` of the objects in its instanced draw
};

// Whether two opaque objects go into one instanced draw: the same triangles, texture and turn.
bool SameDraw(const Visible& a, const Visible& b) {
  return a.mesh == b.mesh && a.material->image == b.material->image && a.mirrored == b.mirrored;
}

// Planes of the view frustum from a view-projection matrix; a point is inside when all
// dot(plane.xyz, p) + plane.w >= 0.
void FrustumPlanes(const Mat4& m, Vec4 planes[6]) {
  Vec4 row[4];
  for (int i = 0; i < 4; ++i) row[i] = Vec4(m[0][i], m[1][i], m[2][i], m[3][i]);
  planes[0] = row[3] + row[0];
  planes[1] = row[3] - row[0];
  planes[2] = row[3] + row[1];
  planes[3] = row[3] - row[1];
  planes[4] = row[3] + row[2];
  planes[5] = row[3] - row[2];
  for (int i = 0; i < 6; ++i) planes[i] /= glm::length(Vec3(planes[i]));
}

// Whether an object's bounds reach into the view: first its sphere, then its box turned with
// the object. A long wall or a backdrop round the set has a sphere far bigger than itself,
// which reaches into the view from beside or behind the camera, and every triangle of a mesh
// that is drawn costs the calling thread its vertex shading and setup.
bool InFrustum(const Vec4 planes[6], Vec3 center, float radius, const Mat4& model, Vec3 halfSize) {
  const Vec3 axes[3] = {Vec3(model[0]) * halfSize.x, Vec3(model[1]) * halfSize.y,
                        Vec3(model[2]) * halfSize.z};
  for (int i = 0; i < 6; ++i) {
    const Vec3 normal(planes[i]);
    const float distance = glm::dot(normal, center) + planes[i].w;
    if (distance < -radius) return false;
    const float reach = std::abs(glm::dot(normal, axes[0])) + std::abs(glm::dot(normal, axes[1])) +
                        std::abs(glm::dot(normal, axes[2]));
    if (distance < -reach) return false;
  }
  return true;
}

}  // namespace

struct Renderer::Impl {
  RendererOptions options;
  std::unique_ptr<GraphicsContext> context;
  int width = 0, height = 0;
  bool gpuReady = false;

  std::unordered_map<TextureHandle, UiTexture> textures;
  TextureHandle nextTexture = 1;
  std::vector<UiVertex> uiVertices;
  std::vector<UiRun> uiRuns;
  std::vector<WorldUiVertex> worldVertices;
  std::vector<UiRun> worldRuns;  // sortKey unused
  std::vector<ParticleInstance> particles;
  std::vector<BlobShadowInstance> blobs;

  struct MeshProgram {
    GLuint id = 0;
    GLint viewProjection, toLight, lightColor, ambient, filter, ceiling, texture, viewRow, fogColor,
        fog;
  };
  // By kind (plain, textured, swatched; plain and swatched of a faceted mesh) and without or
  // with fog.
  enum MeshKind { kPlain, kTextured, kSwatched, kFacetedPlain, kFacetedSwatched, kMeshKinds };
  MeshProgram meshPrograms[kMeshKinds][2];
  GLuint postProgram = 0, uiProgram = 0, uiColorProgram = 0, particleProgram = 0,
         worldUiProgram = 0;
  GLuint skyProgram = 0, blobProgram = 0, shadeProgram = 0;
  struct {
    GLint vignette;
  } shadeU{};
  GLuint shadeVao = 0, shadeCorners = 0, shadeIndices = 0;
  GLsizei shadeIndexCount = 0;
  struct {
    GLint inverseViewProjection, zenith, horizon, sunColor, toSun, sunScale;
  } skyU{};
  struct {
    GLint viewProjection, viewRow, fog;
  } blobU{};
  GLuint blobVao = 0, blobBuffer = 0;
  size_t blobCapacity = 0;
  struct {
    GLint scene, aberration, rect;
  } postU{};
  struct {
    GLint screen, texture, colorScreen;
  } uiU{};
  struct {
    GLint view, projection, filter;
  } particleU{};
  struct {
    GLint viewProjection, texture, filter;
  } worldUiU{};
  GLuint particleVao = 0, particleBuffer = 0;
  size_t particleCapacity = 0;
  GLuint worldUiVao = 0, worldUiBuffer = 0;
  size_t worldUiCapacity = 0;
  std::unordered_map<const MeshData*, GpuMesh> meshes;
  std::unordered_map<const Image*, GLuint> images;
  GLuint white = 0;
  GLuint instanceBuffer = 0;
  size_t instanceCapacity = 0;
  GLuint uiVao = 0, uiBuffer = 0;
  size_t uiCapacity = 0;
  GLuint emptyVao = 0;
  // sceneColor holds the copy of the corners the fringing reads; sceneDepth is the views' depth.
  GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
  GLuint frameFbo = 0, frameColor = 0;
  // The frame's colour over the scene's depth: every view is drawn straight into the frame.
  GLuint directFbo = 0;
  // The multisampled scene target, resolved into the frame after each view; none at 0.
  GLuint msFbo = 0, msColor = 0, msDepth = 0;
  // Where the frame's own passes draw (the clear, post-processing, the UI): the target the views
  // drew into when they drew straight into the frame. Those passes test no depth, and every
  // change of target ends the software rasteriser's batch of work and wakes its threads once
  // more: with one target the whole frame is one batch. A frame that draws no view (a menu's
  // panel over it all) keeps to the colour alone: the depth it never cleared would be read in
  // and written back for nothing.
  GLuint FrameTarget() const { return msFbo || !viewsInFrame ? frameFbo : directFbo; }
  bool viewsInFrame = false;
  int wantedSamples = 0, samples = 0;
  int warnedSamples = 0;  // once: every resize would say it again
  int targetWidth = 0, targetHeight = 0, targetSamples = -1;

  std::vector<Visible> visible;
  std::vector<InstanceData> instances;
  std::vector<Vec3> eyes;  // the camera in each instance's own space, for one draw
  std::vector<bool> drawnGroups;
  RenderStats stats;

  ~Impl() { ReleaseGpu(); }

  // Everything GL goes; UI textures keep their pixels for a later start.
  void ReleaseGpu() {
    if (!context) return;
    context->MakeCurrent();
    for (auto& [mesh, gpu] : meshes) {
      glDeleteVertexArrays(1, &gpu.vao);
      glDeleteBuffers(1, &gpu.vertices);
      glDeleteBuffers(1, &gpu.indices);
    }
    for (auto& [image, tex] : images) glDeleteTextures(1, &tex);
    for (auto& [handle, tex] : textures)
      if (tex.gl) glDeleteTextures(1, &tex.gl);
    ReleaseTargets();
    GLuint buffers[] = {instanceBuffer, uiBuffer,     particleBuffer, worldUiBuffer,
                        blobBuffer,     shadeCorners, shadeIndices};
    glDeleteBuffers(7, buffers);
    GLuint vaos[] = {uiVao, emptyVao, particleVao, worldUiVao, blobVao, shadeVao};
    glDeleteVertexArrays(6, vaos);
    glDeleteTextures(1, &white);
    for (auto& kind : meshPrograms)
      for (MeshProgram& p : kind) glDeleteProgram(p.id);
    glDeleteProgram(postProgram);
    glDeleteProgram(uiProgram);
    glDeleteProgram(uiColorProgram);
    glDeleteProgram(particleProgram);
    glDeleteProgram(worldUiProgram);
    glDeleteProgram(skyProgram);
    glDeleteProgram(blobProgram);
    glDeleteProgram(shadeProgram);
    meshes.clear();
    images.clear();
    for (auto& [handle, tex] : textures) {
      tex.gl = 0;
      tex.dirty = true;
    }
    instanceBuffer = uiBuffer = uiVao = emptyVao = white = 0;
    particleBuffer = particleVao = worldUiBuffer = worldUiVao = blobBuffer = blobVao = 0;
    shadeVao = shadeCorners = shadeIndices = 0;
    shadeIndexCount = 0;
    for (auto& kind : meshPrograms)
      for (MeshProgram& p : kind) p = MeshProgram{};
    postProgram = uiProgram = uiColorProgram = particleProgram = worldUiProgram = skyProgram =
        blobProgram = shadeProgram = 0;
    instanceCapacity = uiCapacity = particleCapacity = worldUiCapacity = blobCapacity = 0;
    context.reset();
    gpuReady = false;
  }

  bool InitGpu(std::string& error) {
    static const char* const kKindDefines[kMeshKinds] = {"", "#define TEXTURED\n",
                                                         "#define SWATCHED\n", "#define FACETED\n",
                                                         "#define SWATCHED\n#define FACETED\n"};
    for (int kind = 0; kind < kMeshKinds; ++kind)
      for (int fogged = 0; fogged < 2; ++fogged)
        if (!LinkMesh(meshPrograms[kind][fogged],
                      kKindDefines[kind] + std::string(fogged ? "#define FOGGED\n" : ""), error))
          return false;
    postProgram = Link(kFullScreenVertex, kPostFragment, error);
    uiProgram = postProgram ? Link(kUiVertex, kUiFragment, error) : 0;
    uiColorProgram = uiProgram ? Link(kUiVertex, kUiColorFragment, error) : 0;
    particleProgram = uiColorProgram ? Link(kParticleVertex, kParticleFragment, error) : 0;
    worldUiProgram = particleProgram ? Link(kWorldUiVertex, kUiFragment, error) : 0;
    skyProgram = worldUiProgram ? Link(kSkyVertex, kSkyFragment, error) : 0;
    blobProgram = skyProgram ? Link(kBlobVertex, kBlobFragment, error) : 0;
    shadeProgram = blobProgram ? Link(kShadeVertex, kShadeFragment, error) : 0;
    if (!shadeProgram) return false;
    shadeU.vignette = glGetUniformLocation(shadeProgram, "uVignette");
    skyU.inverseViewProjection = glGetUniformLocation(skyProgram, "uInverseViewProjection");
    skyU.zenith = glGetUniformLocation(skyProgram, "uZenith");
    skyU.horizon = glGetUniformLocation(skyProgram, "uHorizon");
    skyU.sunColor = glGetUniformLocation(skyProgram, "uSunColor");
    skyU.toSun = glGetUniformLocation(skyProgram, "uToSun");
    skyU.sunScale = glGetUniformLocation(skyProgram, "uSunScale");
    blobU.viewProjection = glGetUniformLocation(blobProgram, "uViewProjection");
    blobU.viewRow = glGetUniformLocation(blobProgram, "uViewRow");
    blobU.fog = glGetUniformLocation(blobProgram, "uFog");
    postU.rect = glGetUniformLocation(postProgram, "uRect");
    particleU.view = glGetUniformLocation(particleProgram, "uView");
    particleU.projection = glGetUniformLocation(particleProgram, "uProjection");
    particleU.filter = glGetUniformLocation(particleProgram, "uFilter");
    worldUiU.viewProjection = glGetUniformLocation(worldUiProgram, "uViewProjection");
    worldUiU.texture = glGetUniformLocation(worldUiProgram, "uTexture");
    worldUiU.filter = glGetUniformLocation(worldUiProgram, "uFilter");
    postU.scene = glGetUniformLocation(postProgram, "uScene");
    postU.aberration = glGetUniformLocation(postProgram, "uAberration");
    uiU.screen = glGetUniformLocation(uiProgram, "uScreen");
    uiU.texture = glGetUniformLocation(uiProgram, "uTexture");
    uiU.colorScreen = glGetUniformLocation(uiColorProgram, "uScreen");

    const uint8_t whitePixel[4] = {255, 255, 255, 255};
    white = MakeTexture(1, 1, whitePixel, false);
    glGenBuffers(1, &instanceBuffer);
    glGenVertexArrays(1, &emptyVao);
    glGenVertexArrays(1, &uiVao);
    glGenBuffers(1, &uiBuffer);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex),
                          reinterpret_cast<void*>(offsetof(UiVertex, r)));

    glGenVertexArrays(1, &particleVao);
    glGenBuffers(1, &particleBuffer);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                          reinterpret_cast<void*>(offsetof(ParticleInstance, position)));
    glVertexAttribDivisor(0, 1);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ParticleInstance),
                          reinterpret_cast<void*>(offsetof(ParticleInstance, r)));
    glVertexAttribDivisor(1, 1);

    glGenVertexArrays(1, &worldUiVao);
    glGenBuffers(1, &worldUiBuffer);
    glBindVertexArray(worldUiVao);
    glBindBuffer(GL_ARRAY_BUFFER, worldUiBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(WorldUiVertex),
                          reinterpret_cast<void*>(offsetof(WorldUiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(WorldUiVertex),
                          reinterpret_cast<void*>(offsetof(WorldUiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(WorldUiVertex),
                          reinterpret_cast<void*>(offsetof(WorldUiVertex, r)));

    glGenVertexArrays(1, &blobVao);
    glGenBuffers(1, &blobBuffer);
    glBindVertexArray(blobVao);
    glBindBuffer(GL_ARRAY_BUFFER, blobBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(BlobShadowInstance),
                          reinterpret_cast<void*>(offsetof(BlobShadowInstance, center)));
    glVertexAttribDivisor(0, 1);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, sizeof(BlobShadowInstance),
                          reinterpret_cast<void*>(offsetof(BlobShadowInstance, opacity)));
    glVertexAttribDivisor(1, 1);

    const ShadeWeb web = MakeShadeWeb();
    glGenVertexArrays(1, &shadeVao);
    glGenBuffers(1, &shadeCorners);
    glGenBuffers(1, &shadeIndices);
    glBindVertexArray(shadeVao);
    glBindBuffer(GL_ARRAY_BUFFER, shadeCorners);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(web.corners.size() * sizeof(ShadeCorner)),
                 web.corners.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ShadeCorner),
                          reinterpret_cast<void*>(offsetof(ShadeCorner, x)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, shadeIndices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(web.indices.size() * sizeof(uint16_t)), web.indices.data(),
                 GL_STATIC_DRAW);
    shadeIndexCount = static_cast<GLsizei>(web.indices.size());
    glBindVertexArray(0);
    return EnsureTargets(error);
  }

  static bool LinkMesh(MeshProgram& p, const std::string& defines, std::string& error) {
    p.id = Link(kMeshVertex, kMeshFragment, error, defines);
    if (!p.id) return false;
    p.viewProjection = glGetUniformLocation(p.id, "uViewProjection");
    p.toLight = glGetUniformLocation(p.id, "uToLight");
    p.lightColor = glGetUniformLocation(p.id, "uLightColor");
    p.ambient = glGetUniformLocation(p.id, "uAmbient");
    p.filter = glGetUniformLocation(p.id, "uFilter");
    p.ceiling = glGetUniformLocation(p.id, "uCeiling");
    p.texture = glGetUniformLocation(p.id, "uTexture");
    p.viewRow = glGetUniformLocation(p.id, "uViewRow");
    p.fogColor = glGetUniformLocation(p.id, "uFogColor");
    p.fog = glGetUniformLocation(p.id, "uFog");
    return true;
  }

  static GLuint MakeTexture(int w, int h, const uint8_t* rgba, bool repeat) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    if (most > 0 && (w > most || h > most)) {
      // The driver would refuse it and leave the texture without storage; an image this large
      // shows as nothing rather than as whatever an incomplete texture samples to.
      Log::Warning("render: an image of " + std::to_string(w) + "x" + std::to_string(h) +
                   " pixels is larger than this device's textures (" + std::to_string(most) +
                   "); not drawn");
      static const uint8_t kClear[4] = {0, 0, 0, 0};
      w = h = 1;
      rgba = kClear;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return tex;
  }

  void ReleaseTargets() {
    GLuint fbos[] = {sceneFbo, frameFbo, msFbo, directFbo};
    glDeleteFramebuffers(4, fbos);
    glDeleteTextures(1, &sceneColor);
    GLuint rbs[] = {sceneDepth, frameColor, msColor, msDepth};
    glDeleteRenderbuffers(4, rbs);
    sceneFbo = frameFbo = directFbo = sceneColor = sceneDepth = frameColor = 0;
    msFbo = msColor = msDepth = 0;
    samples = 0;
    targetWidth = targetHeight = 0;
    targetSamples = -1;
  }

  // False when the device cannot multisample this target: the views are then drawn without.
  bool MakeMultisampled(int wanted) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    const int n = std::min(wanted, static_cast<int>(most));
    if (n < 2) return false;
    glGenRenderbuffers(1, &msColor);
    glBindRenderbuffer(GL_RENDERBUFFER, msColor);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, GL_RGBA8, width, height);
    GLint got = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &got);
    glGenRenderbuffers(1, &msDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, msDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, got, GL_DEPTH_COMPONENT24, width, height);
    glGenFramebuffers(1, &msFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth);
    bool ok = got >= 2 && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
      glDeleteFramebuffers(1, &msFbo);
      GLuint rbs[] = {msColor, msDepth};
      glDeleteRenderbuffers(2, rbs);
      msFbo = msColor = msDepth = 0;
      return false;
    }
    samples = got;
    return true;
  }

  bool EnsureTargets(std::string& error) {
    if (context->IsWindow()) {
      int w = 0, h = 0;
      if (context->DrawableSize(w, h) && w > 0 && h > 0) {
        width = w;
        height = h;
      }
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (targetWidth == width && targetHeight == height && targetSamples == wantedSamples &&
        sceneFbo)
      return true;
    ReleaseTargets();
    glGenTextures(1, &sceneColor);
    glBindTexture(GL_TEXTURE_2D, sceneColor);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    // Pixel for pixel: filtering would only cost time.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &sceneDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glGenFramebuffers(1, &sceneFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
    bool sceneOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glGenRenderbuffers(1, &frameColor);
    glBindRenderbuffer(GL_RENDERBUFFER, frameColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenFramebuffers(1, &frameFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, frameFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frameColor);
    bool frameOk = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glGenFramebuffers(1, &directFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, directFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frameColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
    frameOk = frameOk && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!sceneOk || !frameOk) {
      error = "cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
              " render target";
      ReleaseTargets();
      return false;
    }
    if (wantedSamples > 1 && !MakeMultisampled(wantedSamples) && !warnedSamples++)
      Log::Warning("render: no " + std::to_string(wantedSamples) +
                   "x multisampling on this device; drawn without");
    targetWidth = width;
    targetHeight = height;
    targetSamples = wantedSamples;
    return true;
  }

  GpuMesh& Upload(const MeshData& mesh) {
    auto it = meshes.find(&mesh);
    if (it != meshes.end()) return it->second;
    GpuMesh gpu;
    struct Vertex {
      Vec3 p, n;
      Vec2 uv;
    };
    std::vector<Vertex> vertices(mesh.positions.size());
    for (size_t i = 0; i < vertices.size(); ++i)
      vertices[i] = {mesh.positions[i], i < mesh.normals.size() ? mesh.normals[i] : Vec3(0, 1, 0),
                     i < mesh.uvs.size() ? mesh.uvs[i] : Vec2(0)};
    glGenVertexArrays(1, &gpu.vao);
    glBindVertexArray(gpu.vao);
    glGenBuffers(1, &gpu.vertices);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                 vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, p)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, n)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glGenBuffers(1, &gpu.indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indices);
    FacingGroups facing = GroupByFacing(mesh);
    std::vector<uint32_t> indices = mesh.indices;
    indices.insert(indices.end(), facing.indices.begin(), facing.indices.end());
    gpu.groups = std::move(facing.groups);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    for (GLuint a = 3; a <= 10; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    gpu.count = static_cast<GLsizei>(mesh.indices.size());
    // A faceted mesh's triangles read their one coordinate from their last corners.
    gpu.faceted = mesh.faceted;
    gpu.uvPerTriangle = true;
    for (size_t i = 0; i + 2 < mesh.indices.size() && gpu.uvPerTriangle && !gpu.faceted; i += 3) {
      const Vec2 uv = vertices[mesh.indices[i]].uv;
      gpu.uvPerTriangle =
          vertices[mesh.indices[i + 1]].uv == uv && vertices[mesh.indices[i + 2]].uv == uv;
    }
    return meshes.emplace(&mesh, gpu).first->second;
  }

  GLuint ImageTexture(const Image* image) {
    if (!image || image->rgba.empty()) return white;
    auto it = images.find(image);
    if (it != images.end()) return it->second;
    GLuint tex = MakeTexture(image->width, image->height, image->rgba.data(), true);
    images.emplace(image, tex);
    return tex;
  }

  GLuint UiTextureId(TextureHandle handle) {
    auto it = textures.find(handle);
    if (it == textures.end()) return white;
    UiTexture& t = it->second;
    if (t.dirty) {
      if (t.gl) glDeleteTextures(1, &t.gl);
      t.gl = MakeTexture(t.pixels.width, t.pixels.height, t.pixels.rgba.data(), false);
      t.dirty = false;
    }
    return t.gl;
  }

  void BindInstances(size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    const size_t base = first * sizeof(InstanceData);
    for (GLuint a = 0; a < 8; ++a)
      glVertexAttribPointer(3 + a, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                            reinterpret_cast<void*>(base + a * 4 * sizeof(float)));
  }

  // Grows `buffer` to hold `bytes` and fills it; the buffer is bound to GL_ARRAY_BUFFER after.
  static void Fill(GLuint buffer, size_t& capacity, const void* data, size_t bytes) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    if (bytes > capacity) {
      capacity = std::max(bytes, capacity * 2);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
  }

  void Draw(std::span<const FrameView> views, std::span<const DrawItem> items);
  void DrawView(const FrameView& view, std::span<const DrawItem> items);
  void DrawWorldExtras(const FrameView& view);
  void DrawSky(const FrameView& view, const Mat4& viewProjection);
  void DrawBlobShadows(const Mat4& viewProjection, Vec4 viewRow, Vec2 fog);
  // From uiRuns[firstRun] on, in sortKey order.
  void DrawUi(size_t firstRun);
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

bool Renderer::Start(const RendererOptions& options, std::string* error) {
  if (impl_->gpuReady) return true;
  impl_->options = options;
  impl_->width = options.width;
  impl_->height = options.height;
  impl_->wantedSamples = std::max(options.samples, 0);
  NoteGraphicsDriverLoaded();
  impl_->context = options.target == RendererOptions::Target::Window
                       ? CreateSdlWindowContext(options, error)
                       : CreateEglOffscreenContext(error);
  if (!impl_->context) return false;
  std::string why;
  if (!impl_->InitGpu(why)) {
    if (error) *error = why;
    impl_->ReleaseGpu();
    return false;
  }
  impl_->gpuReady = true;
  return true;
}

bool Renderer::HasTarget() const {
  return impl_->gpuReady;
}
bool Renderer::IsWindowed() const {
  return impl_->gpuReady && impl_->context->IsWindow();
}
int Renderer::Width() const {
  int w = 0, h = 0;
  if (impl_->context && impl_->context->DrawableSize(w, h) && w > 0) return w;
  return impl_->width;
}

int Renderer::Height() const {
  int w = 0, h = 0;
  if (impl_->context && impl_->context->DrawableSize(w, h) && h > 0) return h;
  return impl_->height;
}

void Renderer::Resize(int width, int height) {
  if (impl_->context && impl_->context->IsWindow()) return;
  impl_->width = std::max(width, 1);
  impl_->height = std::max(height, 1);
}

void Renderer::SetSamples(int samples) {
  impl_->wantedSamples = std::max(samples, 0);
}

int Renderer::Samples() const {
  return impl_->samples;
}

Window* Renderer::GetWindow() {
  return impl_->gpuReady ? impl_->context->AsWindow() : nullptr;
}

TextureHandle Renderer::CreateTexture(int width, int height, const uint8_t* rgba) {
  // Handles are never reused, so a stale one cannot draw somebody else's pixels.
  TextureHandle handle = impl_->nextTexture++;
  impl_->textures[handle];
  UpdateTexture(handle, width, height, rgba);
  return handle;
}

void Renderer::UpdateTexture(TextureHandle texture, int width, int height, const uint8_t* rgba) {
  assert(width > 0 && height > 0 && rgba && "a texture needs pixels");
  auto it = impl_->textures.find(texture);
  assert(it != impl_->textures.end() && "updating a texture that does not exist");
  if (it == impl_->textures.end()) return;
  UiTexture& t = it->second;
  t.pixels.width = width;
  t.pixels.height = height;
  t.pixels.rgba.assign(rgba, rgba + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  t.dirty = true;
}

void Renderer::DestroyTexture(TextureHandle texture) {
  auto it = impl_->textures.find(texture);
  if (it == impl_->textures.end()) return;
  if (it->second.gl) {
    impl_->context->MakeCurrent();
    glDeleteTextures(1, &it->second.gl);
  }
  impl_->textures.erase(it);
}

void Renderer::SubmitUi(TextureHandle texture, std::span<const UiVertex> triangles, int sortKey) {
  if (triangles.empty()) return;
  assert(triangles.size() % 3 == 0 && "the UI layer takes whole triangles");
  // A triangle with no opacity at any corner blends to nothing, but the software rasteriser
  // would still shade every pixel under it: faded-out tints and panels cover the screen.
  const size_t first = impl_->uiVertices.size();
  for (size_t t = 0; t < triangles.size(); t += 3)
    if (triangles[t].a || triangles[t + 1].a || triangles[t + 2].a)
      impl_->uiVertices.insert(impl_->uiVertices.end(), &triangles[t], &triangles[t] + 3);
  const size_t count = impl_->uiVertices.size() - first;
  if (count == 0) return;
  const bool opaque =
      std::all_of(impl_->uiVertices.begin() + static_cast<ptrdiff_t>(first),
                  impl_->uiVertices.end(), [](const UiVertex& v) { return v.a == 255; });
  impl_->uiRuns.push_back({texture, sortKey, first, count, opaque});
}

void Renderer::SubmitWorldUi(TextureHandle texture, std::span<const WorldUiVertex> triangles) {
  if (triangles.empty()) return;
  assert(triangles.size() % 3 == 0 && "world UI takes whole triangles");
  std::vector<UiRun>& runs = impl_->worldRuns;
  // Texts and images of one texture in a row share one draw.
  if (!runs.empty() && runs.back().texture == texture)
    runs.back().count += triangles.size();
  else
    runs.push_back({texture, 0, impl_->worldVertices.size(), triangles.size(), false});
  impl_->worldVertices.insert(impl_->worldVertices.end(), triangles.begin(), triangles.end());
}

void Renderer::SubmitParticles(std::span<const ParticleInstance> particles) {
  impl_->particles.insert(impl_->particles.end(), particles.begin(), particles.end());
}

void Renderer::SubmitBlobShadows(std::span<const BlobShadowInstance> discs) {
  impl_->blobs.insert(impl_->blobs.end(), discs.begin(), discs.end());
}

void Renderer::ClearUi() {
  impl_->blobs.clear();
  impl_->uiVertices.clear();
  impl_->uiRuns.clear();
  impl_->worldVertices.clear();
  impl_->worldRuns.clear();
  impl_->particles.clear();
}

size_t Renderer::PendingUiVertices() const {
  return impl_->uiVertices.size();
}

void Renderer::DrawFrame(std::span<const FrameView> views, std::span<const DrawItem> items) {
  if (!impl_->gpuReady) {
    ClearUi();
    return;
  }
  impl_->Draw(views, items);
  ClearUi();
}

void Renderer::Impl::Draw(std::span<const FrameView> views, std::span<const DrawItem> items) {
  context->MakeCurrent();
  std::string error;
  if (!EnsureTargets(error)) {
    Log::Error("render: " + error);
    return;
  }
  stats = RenderStats{};
  std::stable_sort(uiRuns.begin(), uiRuns.end(),
                   [](const UiRun& a, const UiRun& b) { return a.sortKey < b.sortKey; });
  // A plain opaque panel over the whole frame (a menu's background) hides the 3D views and all
  // the UI under it: none of it is drawn.
  size_t firstUi = 0;
  bool hidden = false;
  for (size_t r = uiRuns.size(); r-- > 0;) {
    const UiRun& run = uiRuns[r];
    if (run.opaque && !textures.contains(run.texture) &&
        CoversFrame(std::span(uiVertices).subspan(run.first, run.count), width, height)) {
      firstUi = r;
      hidden = true;
      break;
    }
  }
  // What no view covers stays black rather than last frame's leftovers. A view over the whole
  // frame writes every pixel itself, and a clear is a full-screen pass on the software
  // rasteriser.
  if (hidden) views = {};
  viewsInFrame = !views.empty();
  const bool covered = hidden || std::any_of(views.begin(), views.end(), [&](const FrameView& v) {
                         const PixelRect r = ToPixels(v.viewport, width, height);
                         return r.x == 0 && r.y == 0 && r.width == width && r.height == height;
                       });
  glBindFramebuffer(GL_FRAMEBUFFER, FrameTarget());
  glViewport(0, 0, width, height);
  if (!covered) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Every view draws the same particles and world UI: one upload each for the frame.
  Fill(particleBuffer, particleCapacity, particles.data(),
       particles.size() * sizeof(ParticleInstance));
  Fill(worldUiBuffer, worldUiCapacity, worldVertices.data(),
       worldVertices.size() * sizeof(WorldUiVertex));
  Fill(blobBuffer, blobCapacity, blobs.data(), blobs.size() * sizeof(BlobShadowInstance));
  for (const FrameView& view : views) DrawView(view, items);

  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBindFramebuffer(GL_FRAMEBUFFER, FrameTarget());
  glViewport(0, 0, width, height);
  DrawUi(firstUi);
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::Impl::DrawView(const FrameView& view, std::span<const DrawItem> items) {
  const PixelRect rect = ToPixels(view.viewport, width, height);
  if (rect.width <= 0 || rect.height <= 0) return;
  ++stats.views;
  auto start = std::chrono::steady_clock::now();

  // Culling and sorting.
  const Mat4 viewProjection = view.projection * view.view;
  Vec4 planes[6];
  FrustumPlanes(viewProjection, planes);
  static const Material kDefaultMaterial;
  visible.clear();
  for (const DrawItem& item : items) {
    if (!item.mesh || item.mesh->indices.empty()) continue;
    const Mat4& m = item.model;
    Vec3 center = Vec3(m * Vec4(item.mesh->boundsCenter, 1));
    float scale =
        std::max({glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))});
    float radius = item.mesh->boundsRadius * scale;
    if (!InFrustum(planes, center, radius, m, item.mesh->boundsHalfSize)) {
      ++stats.objectsCulled;
      continue;
    }
    const Material* material = item.material ? item.material : &kDefaultMaterial;
    float depth = (view.view * Vec4(center, 1)).z;  // GL view space: more negative is further
    float distance = std::max(-depth - radius, 0.01f);
    float pixels =
        radius * view.projection[1][1] * 0.5f * static_cast<float>(rect.height) / distance;
    visible.push_back({&item, &item.mesh->ForPixelRadius(pixels), material,
                       glm::determinant(glm::mat3(m)) < 0, depth, -depth + radius});
  }
  auto opaqueEnd = std::partition(visible.begin(), visible.end(),
                                  [](const Visible& v) { return !v.material->transparent; });
  // Opaque draws go by how far they reach, the nearest first: the software rasteriser then
  // skips shading what they hide, and the grounds and hills that reach to the horizon, under
  // and behind everything else, come last instead of being drawn over. One draw takes the
  // objects of one mesh and texture whatever their materials' colours.
  std::sort(visible.begin(), opaqueEnd, [](const Visible& a, const Visible& b) {
    if (a.material->image != b.material->image) return a.material->image < b.material->image;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    if (a.mirrored != b.mirrored) return a.mirrored < b.mirrored;
    return a.farthest < b.farthest;
  });
  for (auto first = visible.begin(); first != opaqueEnd;) {
    auto last = first + 1;
    while (last != opaqueEnd && SameDraw(*last, *first)) ++last;
    for (auto it = first; it != last; ++it) it->drawReach = first->farthest;
    first = last;
  }
  std::stable_sort(visible.begin(), opaqueEnd,
                   [](const Visible& a, const Visible& b) { return a.drawReach < b.drawReach; });
  std::sort(opaqueEnd, visible.end(),
            [](const Visible& a, const Visible& b) { return a.depth < b.depth; });

  instances.resize(visible.size());
  for (size_t i = 0; i < visible.size(); ++i) {
    const Mat4& m = visible[i].item->model;
    std::memcpy(instances[i].model, &m[0][0], sizeof instances[i].model);
    glm::mat3 basis(m);
    float det = glm::determinant(basis);
    glm::mat3 normal = std::abs(det) > 1e-12f ? glm::transpose(glm::inverse(basis)) : basis;
    for (int c = 0; c < 3; ++c) {
      instances[i].normal[c * 4 + 0] = normal[c][0];
      instances[i].normal[c * 4 + 1] = normal[c][1];
      instances[i].normal[c * 4 + 2] = normal[c][2];
      instances[i].normal[c * 4 + 3] = 0;
    }
    const Material& material = *visible[i].material;
    instances[i].normal[3] = material.lit ? 1.0f : 0.0f;
    const Color& c = material.color;
    instances[i].color[0] = c.r;
    instances[i].color[1] = c.g;
    instances[i].color[2] = c.b;
    instances[i].color[3] = c.a;
  }
  Fill(instanceBuffer, instanceCapacity, instances.data(), instances.size() * sizeof(InstanceData));
  for (const Visible& v : visible) {
    Upload(*v.mesh);
    if (v.material->image) ImageTexture(v.material->image.get());
  }
  stats.objectsDrawn += static_cast<int>(visible.size());
  stats.cpuMilliseconds +=
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  // The fringing moves a channel by whole pixels only: at most half the view's width times the
  // strength, in the corners. Where even that stays under one pixel no pixel moves.
  const float aberration = std::clamp(view.post.chromaticAberration, 0.0f, 1.0f);
  const float mostShift =
      0.5f * aberration * 0.025f * static_cast<float>(std::max(rect.width, rect.height));
  const float fringe = mostShift >= 1 ? aberration : 0.0f;
  const float vignette = std::clamp(view.post.vignette, 0.0f, 1.0f);
  const Vec3 filter = FilterOf(view);

  // The 3D view, cut to its viewport: the clear too. It goes straight into the frame: the
  // post-processing changes it in place.
  glBindFramebuffer(GL_FRAMEBUFFER, msFbo ? msFbo : directFbo);
  glViewport(rect.x, rect.y, rect.width, rect.height);
  glEnable(GL_SCISSOR_TEST);
  glScissor(rect.x, rect.y, rect.width, rect.height);
  const FrameView::Atmosphere& air = view.atmosphere;
  const Vec3 clear = Filtered(air.sky ? air.horizon : view.background, filter);
  glClearColor(clear.r, clear.g, clear.b, 1);
  glDepthMask(GL_TRUE);
  // The sky shades every pixel that no opaque object covers, so under a sky a colour clear
  // would be one more full-view pass for nothing (about a millisecond on the software
  // rasteriser's threads at 1280x720).
  glClear(air.sky ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  Vec3 toLight = -glm::normalize(view.lightDirection);
  float li = view.lightIntensity;
  const Vec4 viewRow = -Vec4(view.view[0][2], view.view[1][2], view.view[2][2], view.view[3][2]);
  const bool fogged = air.sky && air.fogEnd > air.fogStart && air.fogEnd > 0;
  const Vec2 fog = fogged ? Vec2(air.fogStart, 1 / (air.fogEnd - air.fogStart)) : Vec2(0);
  for (auto& kind : meshPrograms)
    for (MeshProgram& p : kind) {
      glUseProgram(p.id);
      glUniformMatrix4fv(p.viewProjection, 1, GL_FALSE, &viewProjection[0][0]);
      glUniform3f(p.toLight, toLight.x, toLight.y, toLight.z);
      glUniform3f(p.lightColor, view.lightColor.r * li * filter.r,
                  view.lightColor.g * li * filter.g, view.lightColor.b * li * filter.b);
      glUniform3f(p.ambient, view.ambient.r * filter.r, view.ambient.g * filter.g,
                  view.ambient.b * filter.b);
      glUniform3f(p.filter, filter.r, filter.g, filter.b);
      glUniform4f(p.ceiling, filter.r, filter.g, filter.b, 1);
      if (p.texture >= 0) glUniform1i(p.texture, 0);
      glUniform4f(p.viewRow, viewRow.x, viewRow.y, viewRow.z, viewRow.w);
      const Vec3 fogColor = Filtered(air.fog, filter);
      glUniform3f(p.fogColor, fogColor.r, fogColor.g, fogColor.b);
      glUniform2f(p.fog, fog.x, fog.y);
    }
  glActiveTexture(GL_TEXTURE0);

  // Facing is judged from the camera's place, which only a perspective has.
  const bool perspective = view.projection[3][3] == 0;
  const Vec3 eye = Vec3(glm::inverse(view.view)[3]);
  const Image* boundImage = nullptr;
  const MeshProgram* boundProgram = nullptr;
  const MeshData* boundMesh = nullptr;
  int frontFace = -1;
  auto drawRange = [&](size_t first, size_t count) {
    const Visible& v = visible[first];
    GpuMesh& gpu = meshes[v.mesh];
    const MeshKind kind = !v.material->image  ? (gpu.faceted ? kFacetedPlain : kPlain)
                          : gpu.faceted       ? kFacetedSwatched
                          : gpu.uvPerTriangle ? kSwatched
                                              : kTextured;
    bool inFog = false;
    for (size_t i = first; i < first + count && fogged && !inFog; ++i)
      inFog = visible[i].farthest > fog.x;
    const MeshProgram& p = meshPrograms[kind][inFog];
    if (&p != boundProgram) {
      boundProgram = &p;
      glUseProgram(p.id);
    }
    const Image* image = v.material->image.get();
    if (image && image != boundImage) {
      boundImage = image;
      glBindTexture(GL_TEXTURE_2D, ImageTexture(image));
    }
    if (v.mesh != boundMesh) {
      boundMesh = v.mesh;
      glBindVertexArray(gpu.vao);
    }
    // Our meshes turn clockwise on screen (left-handed world seen through a GL view); a
    // mirroring scale turns them around.
    if (frontFace != static_cast<int>(v.mirrored)) {
      frontFace = v.mirrored;
      glFrontFace(v.mirrored ? GL_CCW : GL_CW);
    }
    BindInstances(first);
    const auto draw = [&](GLsizei offset, GLsizei indices) {
      stats.triangles += indices / 3 * static_cast<int>(count);
      glDrawElementsInstanced(
          GL_TRIANGLES, indices, GL_UNSIGNED_INT,
          reinterpret_cast<void*>(static_cast<size_t>(offset) * sizeof(uint32_t)),
          static_cast<GLsizei>(count));
      ++stats.drawCalls;
    };
    if (gpu.groups.empty() || v.material->transparent || !perspective) {
      draw(0, gpu.count);
      return;
    }
    // The groups that turn their backs on the camera in every instance are left out; the rest
    // go in runs of neighbours, one call a run.
    eyes.clear();
    for (size_t i = first; i < first + count; ++i)
      eyes.push_back(Vec3(glm::inverse(visible[i].item->model) * Vec4(eye, 1)));
    drawnGroups.assign(gpu.groups.size(), false);
    for (size_t g = 0; g < gpu.groups.size(); ++g)
      for (const Vec3& e : eyes)
        if (!FacesAway(gpu.groups[g], e)) {
          drawnGroups[g] = true;
          break;
        }
    for (size_t g = 0; g < gpu.groups.size();) {
      if (!drawnGroups[g]) {
        ++g;
        continue;
      }
      size_t end = g + 1;
      while (end < gpu.groups.size() && drawnGroups[end]) ++end;
      const FacingGroup& last = gpu.groups[end - 1];
      draw(gpu.count + static_cast<GLsizei>(gpu.groups[g].first),
           static_cast<GLsizei>(last.first + last.count - gpu.groups[g].first));
      g = end;
    }
  };
  const size_t opaqueCount = static_cast<size_t>(opaqueEnd - visible.begin());
  for (size_t i = 0; i < opaqueCount;) {
    size_t j = i + 1;
    while (j < opaqueCount && SameDraw(visible[j], visible[i])) ++j;
    drawRange(i, j - i);
    i = j;
  }
  if (air.sky) DrawSky(view, viewProjection);
  if (!blobs.empty()) DrawBlobShadows(viewProjection, viewRow, fog);
  if (opaqueCount < visible.size()) {
    boundImage = nullptr;  // the sky and the shadows used programs and textures of their own
    boundProgram = nullptr;
    boundMesh = nullptr;
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (size_t i = opaqueCount; i < visible.size(); ++i) drawRange(i, 1);
    glDepthMask(GL_TRUE);
  }
  glFrontFace(GL_CW);
  DrawWorldExtras(view);
  glBindVertexArray(0);
  if (msFbo) {
    // The resolve keeps to the view's own rectangle.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frameFbo);
    const int x1 = rect.x + rect.width, y1 = rect.y + rect.height;
    glBlitFramebuffer(rect.x, rect.y, x1, y1, rect.x, rect.y, x1, y1, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }

  // Post-processing in place: the fringing over the corners where it moves pixels (from a
  // copy of them, with a margin for what they read), then the vignette's ring over it all.
  // The fringing reads what the view drew, and the software rasteriser finishes a scene before
  // anything reads from it, a copy or a draw sampling it alike: a fringed frame is two of its
  // scenes to an unfringed one's one, each waking all its threads. Drawing the view into a
  // texture and passing it to the frame in one pass ends the scene all the same, and its copy
  // of the middle costs more than this copy of the corners.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glBindVertexArray(emptyVao);
  if (fringe > 0) {
    const std::vector<PixelRect> corners = FringedCorners(rect, fringe);
    const int margin = static_cast<int>(std::ceil(mostShift)) + 1;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frameFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneFbo);
    for (const PixelRect& c : corners) {
      const int x0 = std::max(c.x - margin, rect.x), y0 = std::max(c.y - margin, rect.y);
      const int x1 = std::min(c.x + c.width + margin, rect.x + rect.width);
      const int y1 = std::min(c.y + c.height + margin, rect.y + rect.height);
      glScissor(x0, y0, x1 - x0, y1 - y0);
      glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, FrameTarget());
    glUseProgram(postProgram);
    glBindTexture(GL_TEXTURE_2D, sceneColor);
    glUniform1i(postU.scene, 0);
    glUniform1f(postU.aberration, fringe);
    glUniform4i(postU.rect, rect.x, rect.y, rect.x + rect.width - 1, rect.y + rect.height - 1);
    for (const PixelRect& c : corners) {
      glScissor(c.x, c.y, c.width, c.height);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      ++stats.drawCalls;
    }
    glScissor(rect.x, rect.y, rect.width, rect.height);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, FrameTarget());
  if (vignette > 0) {
    // Only the outer part darkens: the middle of the view, where the targets stand, keeps its
    // light at any strength.
    glUseProgram(shadeProgram);
    glUniform1f(shadeU.vignette, vignette);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE);
    glBindVertexArray(shadeVao);
    glDrawElements(GL_TRIANGLES, shadeIndexCount, GL_UNSIGNED_SHORT, nullptr);
    ++stats.drawCalls;
    glDisable(GL_BLEND);
  }
  glDisable(GL_SCISSOR_TEST);
}

void Renderer::Impl::DrawSky(const FrameView& view, const Mat4& viewProjection) {
  const FrameView::Atmosphere& air = view.atmosphere;
  glUseProgram(skyProgram);
  const Mat4 inverse = glm::inverse(viewProjection);
  glUniformMatrix4fv(skyU.inverseViewProjection, 1, GL_FALSE, &inverse[0][0]);
  const Vec3 filter = FilterOf(view);
  const Vec3 zenith = Filtered(air.zenith, filter), horizon = Filtered(air.horizon, filter),
             sun = Filtered(air.sun, filter);
  glUniform3f(skyU.zenith, zenith.r, zenith.g, zenith.b);
  glUniform3f(skyU.horizon, horizon.r, horizon.g, horizon.b);
  glUniform3f(skyU.sunColor, sun.r, sun.g, sun.b);
  const Vec3 toSun = -glm::normalize(view.lightDirection);
  glUniform3f(skyU.toSun, toSun.x, toSun.y, toSun.z);
  const float radius = glm::radians(std::clamp(air.sunRadius, 0.0f, 45.0f));
  glUniform1f(skyU.sunScale, radius > 0 ? 1 / (1 - std::cos(radius)) : 0.0f);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glBindVertexArray(emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats.drawCalls;
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
}

// Over the opaque surfaces and under the transparent ones; pulled towards the camera in depth
// as well as lifted, so a disc on a slightly uneven ground still shows.
void Renderer::Impl::DrawBlobShadows(const Mat4& viewProjection, Vec4 viewRow, Vec2 fog) {
  glUseProgram(blobProgram);
  glUniformMatrix4fv(blobU.viewProjection, 1, GL_FALSE, &viewProjection[0][0]);
  glUniform4f(blobU.viewRow, viewRow.x, viewRow.y, viewRow.z, viewRow.w);
  glUniform2f(blobU.fog, fog.x, fog.y);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  glDepthMask(GL_FALSE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1, -2);
  glBindVertexArray(blobVao);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(blobs.size()));
  ++stats.drawCalls;
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
}

// Particles and world-space UI: blended over the scene, depth-tested against it, hiding
// nothing behind them, seen from both sides.
void Renderer::Impl::DrawWorldExtras(const FrameView& view) {
  if (particles.empty() && worldRuns.empty()) return;
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  const Vec3 filter = FilterOf(view);
  if (!particles.empty()) {
    glUseProgram(particleProgram);
    glUniform3f(particleU.filter, filter.r, filter.g, filter.b);
    glUniformMatrix4fv(particleU.view, 1, GL_FALSE, &view.view[0][0]);
    glUniformMatrix4fv(particleU.projection, 1, GL_FALSE, &view.projection[0][0]);
    glBindVertexArray(particleVao);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(particles.size()));
    ++stats.drawCalls;
    stats.particles += static_cast<int>(particles.size());
  }
  if (!worldRuns.empty()) {
    const Mat4 viewProjection = view.projection * view.view;
    glUseProgram(worldUiProgram);
    glUniformMatrix4fv(worldUiU.viewProjection, 1, GL_FALSE, &viewProjection[0][0]);
    glUniform1i(worldUiU.texture, 0);
    glUniform3f(worldUiU.filter, filter.r, filter.g, filter.b);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(worldUiVao);
    for (const UiRun& run : worldRuns) {
      glBindTexture(GL_TEXTURE_2D, UiTextureId(run.texture));
      glDrawArrays(GL_TRIANGLES, static_cast<GLint>(run.first), static_cast<GLsizei>(run.count));
      ++stats.drawCalls;
    }
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

void Renderer::Impl::DrawUi(size_t firstRun) {
  if (firstRun >= uiRuns.size()) return;
  glBindVertexArray(uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, uiBuffer);
  size_t bytes = uiVertices.size() * sizeof(UiVertex);
  if (bytes > uiCapacity) {
    uiCapacity = std::max(bytes, uiCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiCapacity), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), uiVertices.data());
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(uiColorProgram);
  glUniform2f(uiU.colorScreen, static_cast<float>(width), static_cast<float>(height));
  glUseProgram(uiProgram);
  glUniform2f(uiU.screen, static_cast<float>(width), static_cast<float>(height));
  glUniform1i(uiU.texture, 0);
  glActiveTexture(GL_TEXTURE0);
  GLuint boundProgram = uiProgram;
  bool blending = false;
  for (size_t r = firstRun; r < uiRuns.size(); ++r) {
    const UiRun& run = uiRuns[r];
    // A panel at full opacity with no texture replaces what lies under it: no blend, which
    // would read every pixel back first.
    const bool plain = !textures.contains(run.texture);
    const GLuint program = plain ? uiColorProgram : uiProgram;
    if (program != boundProgram) {
      glUseProgram(program);
      boundProgram = program;
    }
    const bool blend = !(plain && run.opaque);
    if (blend != blending) {
      if (blend)
        glEnable(GL_BLEND);
      else
        glDisable(GL_BLEND);
      blending = blend;
    }
    if (!plain) glBindTexture(GL_TEXTURE_2D, UiTextureId(run.texture));
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(run.first), static_cast<GLsizei>(run.count));
    ++stats.drawCalls;
  }
  glDisable(GL_BLEND);
}

void Renderer::Present() {
  Impl& i = *impl_;
  if (!i.gpuReady || !i.context->IsWindow() || !i.frameFbo) return;
  i.context->MakeCurrent();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, i.frameFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, i.targetWidth, i.targetHeight, 0, 0, i.targetWidth, i.targetHeight,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  i.context->Swap();
}

void Renderer::Finish() {
  if (!impl_->gpuReady) return;
  impl_->context->MakeCurrent();
  glFinish();
}

bool Renderer::ReadPixels(Image& out) {
  Impl& i = *impl_;
  if (!i.gpuReady || !i.frameFbo) return false;
  i.context->MakeCurrent();
  out.width = i.targetWidth;
  out.height = i.targetHeight;
  const size_t row = static_cast<size_t>(out.width) * 4;
  std::vector<uint8_t> bottomUp(row * static_cast<size_t>(out.height));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, i.frameFbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // GL reads bottom row first; images are top row first.
  out.rgba.resize(bottomUp.size());
  for (int y = 0; y < out.height; ++y)
    std::memcpy(&out.rgba[static_cast<size_t>(y) * row],
                &bottomUp[static_cast<size_t>(out.height - 1 - y) * row], row);
  for (size_t p = 3; p < out.rgba.size(); p += 4) out.rgba[p] = 255;
  return true;
}

bool Renderer::SaveFrame(const std::string& path, std::string* error) {
  Image frame;
  if (!ReadPixels(frame)) {
    if (error) *error = path + ": no frame has been drawn";
    return false;
  }
  return WritePng(path, frame, error);
}

const RenderStats& Renderer::LastStats() const {
  return impl_->stats;
}

}  // namespace ls
