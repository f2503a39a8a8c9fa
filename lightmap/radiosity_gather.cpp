// Radiosity gathering: for sample points on every face the scene is drawn
// from the point along the face's outward direction into a small square
// view, weighted, averaged to one colour and painted into the lightmap.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assets/text.h"
#include "core/flare.h"
#include "core/object.h"
#include "core/particle.h"
#include "core/scene.h"
#include "gl/gl_draw.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "lightmap/radiosity.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "scene/camera.h"
#include "scene/face_group_passes.h"

namespace {

void (*sScenePass)() = nullptr;
void (*sAdditivePass)() = nullptr;
void (*sEventPump)() = nullptr;

constexpr int MAX_GATHER_DEPTH = 5;  // 1023 views a face
constexpr int MAX_TARGET_SIDE = 4096;
constexpr uint32_t REPORT_INTERVAL_MS = 250;  // progress at most four times a second
// Side of the square the views of one batch share: 64 views of 64 x 64.
constexpr int BATCH_SIDE = 512;
constexpr int MAX_BATCH_VIEWS = 1024;
constexpr size_t NO_SAMPLE = ~size_t{0};

// Views drawn side by side, each in its own tile of the target, and read
// back together: one wait for the renderer a batch instead of one a view.
struct cViewBatch {
    int across = 1;               // tiles in a row
    int capacity = 1;             // tiles a batch holds
    int count = 0;                // tiles drawn and not yet read back
    std::vector<size_t> sample;   // per tile: the sample it gives, or NO_SAMPLE
    std::vector<uint8_t> pixels;  // the rows of tiles read back
};

// A view is known by the exact bits of its point and target: within a
// face group the projection is the object's, so the same bits draw the
// same pixels.
struct cViewKey {
    uint32_t bits[6];
    bool operator==(const cViewKey& other) const {
        return std::memcmp(bits, other.bits, sizeof bits) == 0;
    }
};

struct cViewKeyHash {
    size_t operator()(const cViewKey& key) const {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t word : key.bits) h = (h ^ word) * 1099511628211ull;
        return static_cast<size_t>(h ^ (h >> 32));
    }
};

// Corners shared by the sub-triangles of a face, and by the faces of a
// flat wall, are asked for again and again; each is drawn once a group.
constexpr size_t MAX_KNOWN_VIEWS = size_t{1} << 20;

struct cViewReuse {
    bool on = false;  // nothing in the scene changes from one draw to the next
    std::unordered_map<cViewKey, size_t, cViewKeyHash> first;  // the sample drawn for it
    std::vector<std::pair<size_t, size_t>> copies;             // (sample, drawn sample)
};

// One computation in flight.
struct cGather {
    cRadio* radio;
    cScene* scene;
    const cObject* object;  // whose faces are gathered, for its projection
    size_t sampleCount;     // samples asked for in the group being gathered
    size_t sampleLimit;     // samples the buffer holds
    float target[3];
    int64_t facesDone;
    int64_t facesTotal;
    uint32_t start;
    uint32_t lastReport;
    bool stop;
    cViewBatch batch;
    cViewReuse reuse;
};

// Views a batch asks for, whatever the record holds.
int WantedViews(const cRadio* radio) { return std::clamp(radio->batchViews, 1, MAX_BATCH_VIEWS); }

// Tiles in a row for a batch of views: the smallest square that holds them.
int TilesAcross(int views) {
    int across = 1;
    while (across * across < views) ++across;
    return across;
}

// Side of the target a batch of views of size texels needs, at most
// BATCH_SIDE (a view larger than that is drawn alone).
int BatchSide(int size, int views) {
    if (size < 1) return 1;
    const int across = std::min(TilesAcross(views), std::max(1, BATCH_SIDE / size));
    return across * size;
}

bool HasFramebuffers() {
    return gExt.glGenFramebuffers && gExt.glBindFramebuffer && gExt.glGenRenderbuffers &&
           gExt.glBindRenderbuffer && gExt.glRenderbufferStorage &&
           gExt.glFramebufferRenderbuffer && gExt.glCheckFramebufferStatus &&
           gExt.glDeleteFramebuffers && gExt.glDeleteRenderbuffers;
}

void BindTarget(const cRadio* radio) {
    if (radio->framebuffer) gExt.glBindFramebuffer(GL_FRAMEBUFFER, radio->framebuffer);
}

void UnbindTarget(const cRadio* radio) {
    if (radio->framebuffer) gExt.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// A square offscreen target of at least side texels with depth and
// stencil; false when the driver cannot make one.
bool MakeTarget(cRadio* radio, int side) {
    if (radio->framebuffer && radio->framebufferSide >= side) return true;
    ReleaseRadioTarget(radio);
    GLuint names[2] = {0, 0};
    GLuint framebuffer = 0;
    gExt.glGenFramebuffers(1, &framebuffer);
    gExt.glGenRenderbuffers(2, names);
    gExt.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gExt.glBindRenderbuffer(GL_RENDERBUFFER, names[0]);
    gExt.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, side, side);
    gExt.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, names[0]);
    gExt.glBindRenderbuffer(GL_RENDERBUFFER, names[1]);
    gExt.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, side, side);
    gExt.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, names[1]);
    gExt.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                   names[1]);
    gExt.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    const GLenum status = gExt.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    gExt.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    radio->framebuffer = framebuffer;
    radio->colorBuffer = names[0];
    radio->depthBuffer = names[1];
    radio->framebufferSide = side;
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        LogMessage(LOG_WARNING,
                   "radiosity: the driver cannot make a %d x %d offscreen target "
                   "(status 0x%x)",
                   side, side, status);
        ReleaseRadioTarget(radio);
        return false;
    }
    return true;
}

// Where views and paintings are drawn: the offscreen target where the
// driver has one, else the window when it covers both sizes. Answers false
// (logged) when neither can hold them.
bool ChooseTarget(cRadio* radio) {
    cScene* scene = radio->scene;
    const int side =
        radio->lightmapSize > radio->sampleSize ? radio->lightmapSize : radio->sampleSize;
    if (HasFramebuffers()) {
        GLint largest = 0;
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
        // Room for a batch of views too where the driver allows it.
        const int batchSide = BatchSide(radio->sampleSize, WantedViews(radio));
        const int wanted = std::min<int>(std::max(side, batchSide), largest);
        if (side <= largest && MakeTarget(radio, wanted)) return true;
    }
    if (side <= scene->windowWidth && side <= scene->windowHeight) return true;
    LogMessage(LOG_ERROR,
               "radiosity: \"calc\" refused: lightmap size %d and sample size %d need a %d x %d "
               "view, the window is %d x %d and the driver has no offscreen target for it",
               radio->lightmapSize, radio->sampleSize, side, side, scene->windowWidth,
               scene->windowHeight);
    return false;
}

void ReadSquare(int side, uint8_t* out) {
    // Rows of any width are packed tight into the caller's buffer.
    SetPackAlignment(1);
    glReadPixels(0, 0, side, side, GL_RGB, GL_UNSIGNED_BYTE, out);
    SetPackAlignment(4);
}

void TransformPoint(const float m[16], const float p[3], float out[3]) {
    for (int a = 0; a < 3; ++a)
        out[a] = m[a] * p[0] + m[4 + a] * p[1] + m[8 + a] * p[2] + m[12 + a];
}

// Tiles of the target for the next batches: as many as the batch size
// asks for and the target holds, in rows from the lower left corner.
void LayOutBatch(cGather* g) {
    const cRadio* radio = g->radio;
    const int size = radio->sampleSize;
    const int width = radio->framebuffer ? radio->framebufferSide : g->scene->windowWidth;
    const int height = radio->framebuffer ? radio->framebufferSide : g->scene->windowHeight;
    const int wanted = WantedViews(radio);
    const int across = std::max(1, std::min(width / size, TilesAcross(wanted)));
    const int rows = std::max(1, std::min(height / size, (wanted + across - 1) / across));
    cViewBatch& batch = g->batch;
    batch.across = across;
    batch.capacity = std::min(wanted, across * rows);
    batch.count = 0;
    batch.sample.assign(static_cast<size_t>(batch.capacity), NO_SAMPLE);
}

// The window answers between batches, and shows how far the computation
// is; a closed window stops it.
void ReportProgress(cGather* g, bool last);

// Reads the views of the batch back and averages each into its sample,
// from the same pixels as a view read alone; then the window's turn.
void ReadBackBatch(cGather* g) {
    cRadio* radio = g->radio;
    cViewBatch& batch = g->batch;
    if (batch.count > 0) {
        const int size = radio->sampleSize;
        const int across = std::min(batch.count, batch.across);
        const int rows = (batch.count + batch.across - 1) / batch.across;
        const size_t rowBytes = static_cast<size_t>(across) * size * 3;
        const size_t tileRowBytes = static_cast<size_t>(size) * 3;
        batch.pixels.resize(rowBytes * static_cast<size_t>(rows) * size);
        // Rows of any width are packed tight into the buffer.
        SetPackAlignment(1);
        glReadPixels(0, 0, across * size, rows * size, GL_RGB, GL_UNSIGNED_BYTE,
                     batch.pixels.data());
        SetPackAlignment(4);
        ++radio->readBacks;
        for (int tile = 0; tile < batch.count; ++tile) {
            const size_t sample = batch.sample[static_cast<size_t>(tile)];
            if (sample == NO_SAMPLE) continue;
            const uint8_t* corner = batch.pixels.data() +
                                    static_cast<size_t>(tile / batch.across) * size * rowBytes +
                                    static_cast<size_t>(tile % batch.across) * tileRowBytes;
            for (int y = 0; y < size; ++y)
                std::memcpy(radio->readBack + y * tileRowBytes, corner + y * rowBytes,
                            tileRowBytes);
            AverageSample(radio->readBack, size * size, radio->darkLevel, radio->lightPower,
                          radio->samples + sample * 3);
        }
        batch.count = 0;
    }
    ReportProgress(g, false);
    // The window's messages may have resized it: the next batch is laid
    // out and projected again.
    LayOutBatch(g);
    if (g->object) SetUpObjectView(radio, g->object);
}

// Particles and flares step each time they are drawn: with any of them
// active a view drawn again could differ, so every view is drawn.
bool ViewsRepeat(const cScene* scene) {
    for (int i = 0; i < scene->particleCount && i < MAX_SLOTS; ++i) {
        if (scene->particles[i] && scene->particles[i]->active) return false;
    }
    for (int i = 0; i < scene->flareCount && i < MAX_SLOTS; ++i) {
        if (scene->flares[i] && scene->flares[i]->active) return false;
    }
    return true;
}

// True when the view from p was drawn before in this group: the next
// sample then takes that view's average once the group is read back.
bool ReuseView(cGather* g, const float p[3]) {
    cViewReuse& reuse = g->reuse;
    if (!reuse.on || g->sampleCount >= g->sampleLimit) return false;
    cViewKey key;
    std::memcpy(key.bits, p, 3 * sizeof(float));
    std::memcpy(key.bits + 3, g->target, 3 * sizeof(float));
    const auto known = reuse.first.find(key);
    if (known != reuse.first.end()) {
        reuse.copies.emplace_back(g->sampleCount++, known->second);
        ++g->radio->viewsReused;
        return true;
    }
    if (reuse.first.size() < MAX_KNOWN_VIEWS) reuse.first.emplace(key, g->sampleCount);
    return false;
}

// The samples of the group's repeated views, once every view is read back.
void CopyReusedSamples(cGather* g) {
    uint8_t* samples = g->radio->samples;
    for (const auto& [sample, drawn] : g->reuse.copies)
        std::memcpy(samples + sample * 3, samples + drawn * 3, 3);
    g->reuse.copies.clear();
    g->reuse.first.clear();
}

// Draws the scene seen from p toward the gather's target into the next
// tile of the batch; its average becomes the next sample when the batch
// is read back.
void SampleView(cGather* g, const float p[3]) {
    if (g->stop || ReuseView(g, p)) return;
    cRadio* radio = g->radio;
    cScene* scene = g->scene;
    cViewBatch& batch = g->batch;
    const float* t = g->target;
    const int size = radio->sampleSize;
    const int tile = batch.count;
    const int x = tile % batch.across * size;
    const int y = tile / batch.across * size;
    // A view alone is drawn as it always was. In a batch the whole target
    // is cleared once, before its first view, with the same clear values
    // (no pass changes them); the scissor box keeps every draw of a view
    // inside its own tile, so each tile is as a view's own clear left it.
    const bool tiled = batch.capacity > 1;
    if (tiled && tile == 0)
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    SetViewport(x, y, size, size);
    if (tiled) {
        SetScissorBox(x, y, size, size);
        SetScissorTest(1);
    }
    for (int a = 0; a < 3; ++a) {
        scene->cameraPosition[a] = p[a];
        scene->cameraRotation[a] = t[a];
    }
    glPushMatrix();
    if (!tiled) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glLoadIdentity();
    // Straight up or down the usual up vector has no sideways part.
    const double d[3] = {t[0] - p[0], t[1] - p[1], t[2] - p[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const bool vertical = length == 0.0 || std::fabs(d[1]) > 0.999 * length;
    gluLookAt(p[0], p[1], p[2], t[0], t[1], t[2], 0, vertical ? 0 : 1, vertical ? 1 : 0);
    scene->renderingToTexture = 1;
    ReadBackView();
    sScenePass();
    sAdditivePass();
    scene->renderingToTexture = 0;
    if (radio->weightTexture != 0 && radio->quadList != 0) {
        PushScreenMatrices();
        SetTexturing2D(1);
        BindTexture2D(scene->textures[radio->weightTexture].glName);
        SetFrontFace(GL_CW);
        SetDepthTest(0);
        glColor4f(1, 1, 1, 1);
        SetBlend(1);
        SetBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glCallList(radio->quadList);
        CountDraw(GL_QUADS, 4);
        PopScreenMatrices();
    }
    SetTexturing2D(1);
    SetDepthTest(1);
    SetCulling(1);
    SetBlend(0);
    SetDepthWrites(1);
    glPopMatrix();
    if (tiled) SetScissorTest(0);

    batch.sample[static_cast<size_t>(tile)] =
        g->sampleCount < g->sampleLimit ? g->sampleCount++ : NO_SAMPLE;
    ++radio->viewsDrawn;
    if (++batch.count >= batch.capacity) ReadBackBatch(g);
}

void Midpoint(const float a[3], const float b[3], float out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = (a[k] + b[k]) * 0.5f;
}

void GatherTriangle(cGather* g, const float a[3], const float b[3], const float c[3], int k) {
    SampleView(g, a);
    SampleView(g, b);
    SampleView(g, c);
    if (--k < 1) return;
    float ab[3], ac[3], bc[3];
    Midpoint(a, b, ab);
    Midpoint(a, c, ac);
    Midpoint(b, c, bc);
    GatherTriangle(g, a, ab, ac, k);
    GatherTriangle(g, b, bc, ab, k);
    GatherTriangle(g, c, ac, bc, k);
    GatherTriangle(g, ab, bc, ac, k);
}

struct cTexel {
    int32_t column, row;
};

void PaintVertex(const cTexel& t, const uint8_t* samples, size_t* next, size_t limit) {
    static const uint8_t BLACK[3] = {0, 0, 0};
    glColor3ubv(*next < limit ? samples + *next * 3 : BLACK);
    ++*next;
    glVertex2i(t.column, t.row);
}

void PaintTriangle(const cTexel& a, const cTexel& b, const cTexel& c, int k, const uint8_t* samples,
                   size_t* next, size_t limit) {
    PaintVertex(a, samples, next, limit);
    PaintVertex(b, samples, next, limit);
    PaintVertex(c, samples, next, limit);
    if (--k < 1) return;
    const cTexel ab = {(a.column + b.column) / 2, (a.row + b.row) / 2};
    const cTexel ac = {(a.column + c.column) / 2, (a.row + c.row) / 2};
    const cTexel bc = {(b.column + c.column) / 2, (b.row + c.row) / 2};
    PaintTriangle(a, ab, ac, k, samples, next, limit);
    PaintTriangle(b, bc, ab, k, samples, next, limit);
    PaintTriangle(c, ac, bc, k, samples, next, limit);
    PaintTriangle(ab, bc, ac, k, samples, next, limit);
}

void PaintLightmap(cGather* g, const cFaceGroup& group, int n, int depth) {
    cRadio* radio = g->radio;
    if (n < 1 || n >= MAX_LIGHTMAPS || !radio->lightmapPixels[n] || !group.lightmapCorners) return;
    const int side = radio->lightmapSize;
    PushOrthoMatrices(0, side, 0, side);
    SetViewport(0, 0, side, side);
    SetTexturing2D(0);
    SetBlend(0);
    SetCulling(0);
    SetSmoothShading(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    size_t next = 0;
    BeginPrimitives(GL_TRIANGLES);
    for (int32_t f = 0; f < group.faceCount; ++f) {
        const cLightmapCorner* c = group.lightmapCorners + f * 3;
        PaintTriangle({c[0].column, c[0].row}, {c[1].column, c[1].row}, {c[2].column, c[2].row},
                      depth, radio->samples, &next, g->sampleCount);
    }
    // next counts every vertex painted.
    EndPrimitives(static_cast<int64_t>(next));
    PopScreenMatrices();
    SetSmoothShading(0);
    SetCulling(1);
    SetTexturing2D(1);
    ReadSquare(side, radio->lightmapPixels[n]);
}

// Progress on standard output and in the window, and the window's
// messages; a closed window stops the computation.
void ReportProgress(cGather* g, bool last) {
    cScene* scene = g->scene;
    const uint32_t now = PlatformGetTickCount();
    if (last || now - g->lastReport >= REPORT_INTERVAL_MS) {
        g->lastReport = now;
        const uint32_t elapsed = now - g->start;
        const uint32_t left = EstimateRemaining(g->facesDone, g->facesTotal, elapsed);
        char line[128];
        std::snprintf(line, sizeof line, "radiosity: %lld of %lld faces, %.1f s, about %.1f s left",
                      static_cast<long long>(g->facesDone), static_cast<long long>(g->facesTotal),
                      elapsed / 1000.0, left / 1000.0);
        std::printf("%s\n", line);
        std::fflush(stdout);
        if (scene->deviceContext && scene->windowWidth > 0 && scene->windowHeight > 0) {
            UnbindTarget(g->radio);
            SetViewport(0, 0, scene->windowWidth, scene->windowHeight);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            PushOrthoMatrices(0, scene->windowWidth, scene->windowHeight, 0);
            SetBlend(1);
            SetDepthTest(0);
            DrawText(10, 10, 0, 0.6f, 0.6f, line + 11, 1, 1, 1, 1);
            SetDepthTest(1);
            SetBlend(0);
            PopScreenMatrices();
            PlatformSwapBuffers(scene->deviceContext);
            BindTarget(g->radio);
        }
    }
    if (sEventPump && scene->running) sEventPump();
    if (!scene->running) g->stop = true;
}

// Room for the samples of a group, kept between groups.
bool ReserveSamples(cRadio* radio, size_t samples) {
    const size_t bytes = samples * 3;
    if (bytes <= radio->sampleCapacity) return true;
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(radio->samples, bytes));
    if (!grown) return false;
    radio->samples = grown;
    radio->sampleCapacity = bytes;
    return true;
}

void GatherObject(cGather* g, cObject* object, int* n, std::vector<float>* world) {
    cRadio* radio = g->radio;
    float m[16];
    for (int k = 0; k < 16; ++k) m[k] = object->matrix[k];
    const int depth = GatherDepth(object->polygonDivision);
    const size_t perFace = static_cast<size_t>(SamplesPerFace(depth));
    g->object = object;
    SetUpObjectView(radio, object);
    for (int32_t s = 0; s < object->surfaceCount && !g->stop; ++s) {
        const cSurface& surface = object->surfaces[s];
        world->resize(static_cast<size_t>(surface.vertexCount > 0 ? surface.vertexCount : 0) * 3);
        for (int32_t v = 0; v < surface.vertexCount && surface.positions; ++v)
            TransformPoint(m, surface.positions + v * 3, world->data() + v * 3);
        for (int32_t gi = 0; gi < surface.groupCount && !g->stop; ++gi, ++*n) {
            const cFaceGroup& group = surface.faceGroups[gi];
            const size_t faces = group.faceCount > 0 ? static_cast<size_t>(group.faceCount) : 0;
            if (!ReserveSamples(radio, faces * perFace + 1)) {
                LogMessage(LOG_ERROR, "radiosity: out of memory for the samples of %zu faces",
                           faces);
                g->facesDone += static_cast<int64_t>(faces);
                continue;
            }
            g->sampleCount = 0;
            g->sampleLimit = faces * perFace;
            for (size_t f = 0; f < faces && !g->stop; ++f) {
                const uint16_t* face = group.indices ? group.indices + f * 3 : nullptr;
                const float* normal = group.faceNormals ? group.faceNormals + f * 3 : nullptr;
                const bool usable = face && surface.positions && normal &&
                                    face[0] < surface.vertexCount &&
                                    face[1] < surface.vertexCount && face[2] < surface.vertexCount;
                if (!usable) {
                    // Samples stay in step with the painting order.
                    for (size_t k = 0; k < perFace && g->sampleCount < g->sampleLimit; ++k) {
                        uint8_t* out = radio->samples + g->sampleCount++ * 3;
                        out[0] = out[1] = out[2] = 0;
                    }
                } else {
                    const float far[3] = {normal[0] * 100000.0f, normal[1] * 100000.0f,
                                          normal[2] * 100000.0f};
                    TransformPoint(m, far, g->target);
                    const float* p = world->data();
                    GatherTriangle(g, p + face[0] * 3, p + face[1] * 3, p + face[2] * 3, depth);
                }
                ++g->facesDone;
            }
            // Every view of the group is read back before it is painted:
            // the painting draws into the same target.
            ReadBackBatch(g);
            CopyReusedSamples(g);
            if (g->stop) break;
            PaintLightmap(g, group, *n, depth);
            SetUpObjectView(radio, object);
        }
    }
    g->object = nullptr;
}

}  // namespace

void SetRadiosityPasses(void (*scenePass)(), void (*additivePass)()) {
    sScenePass = scenePass;
    sAdditivePass = additivePass;
}

void SetRadiosityEventPump(void (*handleWaitingEvents)()) { sEventPump = handleWaitingEvents; }

void AverageSample(const uint8_t* rgb, int pixelCount, int32_t darkLevel, float lightPower,
                   uint8_t out[3]) {
    uint64_t sums[3] = {0, 0, 0};
    for (int i = 0; i < pixelCount; ++i) {
        for (int k = 0; k < 3; ++k) sums[k] += rgb[i * 3 + k];
    }
    float averages[3];
    bool bright = false;
    for (int k = 0; k < 3; ++k) {
        averages[k] = pixelCount > 0 ? static_cast<float>(sums[k]) / pixelCount : 0.0f;
        bright = bright || averages[k] > static_cast<float>(darkLevel);
    }
    for (int k = 0; k < 3; ++k) {
        float v = bright ? averages[k] * lightPower : averages[k];
        // NaN and everything at or below 0 give 0.
        if (!(v > 0.0f)) v = 0.0f;
        if (v > 255.0f) v = 255.0f;
        out[k] = static_cast<uint8_t>(v);
    }
}

int GatherDepth(int32_t polygonDivision) {
    if (polygonDivision < 1) return 1;
    return polygonDivision > MAX_GATHER_DEPTH ? MAX_GATHER_DEPTH : polygonDivision;
}

int SamplesPerFace(int depth) { return (1 << (2 * depth)) - 1; }

uint32_t EstimateRemaining(int64_t done, int64_t total, uint32_t elapsed) {
    if (done <= 0 || total <= done) return 0;
    const double left = static_cast<double>(elapsed) * static_cast<double>(total - done) / done;
    return left > 4e9 ? 4000000000u : static_cast<uint32_t>(left);
}

void SetUpObjectView(cRadio* radio, const cObject* object) {
    cScene* scene = radio->scene;
    scene->bumpMaps = 0;
    scene->normalMaps = 0;
    scene->lightmaps = 0;
    scene->environmentMaps = 0;
    scene->shadowsEnabled = 0;
    scene->fogOn = 0;
    // The resting state follows the switch.
    SetMultisampling(scene, 0);
    scene->multisample = 0;
    int angle = object->lightmapAngle;
    if (angle < 1) angle = 1;
    if (angle > 179) angle = 179;
    SetMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(angle, 1.0, scene->nearClip, scene->farClip);
    SetMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SetViewport(0, 0, radio->sampleSize, radio->sampleSize);
}

int ComputeRadiosity(cRadio* radio) {
    cScene* scene = radio->scene;
    if (!scene->glContext || !scene->running) return 0;
    if (!sScenePass || !sAdditivePass) {
        LogMessage(LOG_ERROR, "radiosity: \"calc\" refused: the engine gave no scene pass");
        return 0;
    }
    if (radio->lightmapSize < 1 || radio->lightmapSize > MAX_TARGET_SIDE || radio->sampleSize < 1 ||
        radio->sampleSize > MAX_TARGET_SIDE) {
        LogMessage(LOG_ERROR,
                   "radiosity: \"calc\" refused: lightmap size %d and sample size %d must lie "
                   "in 1..%d",
                   radio->lightmapSize, radio->sampleSize, MAX_TARGET_SIDE);
        return 0;
    }
    if (radio->lock) PlatformEnterLock(radio->lock);
    if (!ChooseTarget(radio)) {
        if (radio->lock) PlatformLeaveLock(radio->lock);
        return 0;
    }
    PrepareRadio(radio);
    radio->stopped = 0;
    radio->viewsDrawn = radio->viewsReused = radio->readBacks = 0;

    cGather g = {};
    g.radio = radio;
    g.scene = scene;
    g.start = PlatformGetTickCount();
    g.lastReport = g.start;
    for (int i = 0; i < scene->objectCount && i < MAX_SLOTS; ++i) {
        const cObject* object = scene->objects[i];
        if (!IsLightmapped(object)) continue;
        for (int32_t s = 0; s < object->surfaceCount; ++s) {
            for (int32_t k = 0; k < object->surfaces[s].groupCount; ++k)
                g.facesTotal += object->surfaces[s].faceGroups[k].faceCount;
        }
    }

    if (radio->readBack) {
        BindTarget(radio);
        LayOutBatch(&g);
        g.reuse.on = radio->reuseViews && ViewsRepeat(scene);
        std::vector<float> world;
        int n = 1;
        for (int i = 0; i < scene->objectCount && i < MAX_SLOTS && !g.stop; ++i) {
            cObject* object = scene->objects[i];
            if (IsLightmapped(object)) GatherObject(&g, object, &n, &world);
        }
        UnbindTarget(radio);
    } else {
        LogMessage(LOG_ERROR, "radiosity: out of memory for a %d x %d view", radio->sampleSize,
                   radio->sampleSize);
        g.stop = true;
    }
    radio->stopped = g.stop ? 1 : 0;
    if (!g.stop) ReportProgress(&g, true);
    LogMessage(LOG_DEBUG, "radiosity: %lld views drawn, %lld taken again, %lld read-backs",
               static_cast<long long>(radio->viewsDrawn),
               static_cast<long long>(radio->viewsReused),
               static_cast<long long>(radio->readBacks));
    MakeLightmapTextures(radio);
    // The view is the user's again; the switches stay off until the finish
    // so that the lightmaps show in place of the textures.
    for (int a = 0; a < 3; ++a) {
        scene->cameraPosition[a] = radio->savedCameraPosition[a];
        scene->cameraRotation[a] = radio->savedCameraRotation[a];
    }
    SetProjection(scene->nearClip, scene->farClip, scene->fov);
    SetViewport(0, 0, scene->windowWidth, scene->windowHeight);
    RestoreRestingGLState();
    if (radio->lock) PlatformLeaveLock(radio->lock);
    return g.stop ? 0 : 1;
}
