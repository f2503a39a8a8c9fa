// The window procedure, key handling, mouse-look, orbit and object turning.
#include "app/input.h"

#include <GL/gl.h>

#include <cmath>

#include "scene/camera.h"
#include "core/math.h"
#include "core/scene.h"
#include "assets/screenshot.h"
#include "scene/object.h"

namespace {

float Radians(float degrees) { return static_cast<float>(vmath::Radians(degrees)); }

void DirtyView(cScene* s) {
    s->viewDirty = 1;
    s->MarkViewDirty();
}

// Forward (sign 1) or backward (sign -1) along the view direction.
void Walk(cScene* s, float sign) {
    float old[3] = {s->cameraPosition[0], s->cameraPosition[1], s->cameraPosition[2]};
    const float p = Radians(s->cameraRotation[0]);
    const float y = Radians(s->cameraRotation[1]);
    const float speed = s->moveSpeed;
    s->cameraPosition[0] -= sign * std::sin(y) * speed * std::cos(p);
    s->cameraPosition[2] += sign * std::cos(y) * speed * std::cos(p);
    s->cameraPosition[1] += sign * speed * std::sin(p);
    DirtyView(s);
    if (s->collide) CollideCamera(s->cameraPosition, old);
}

// SetCameraRotation stores (-x, y, z): pass x negated to keep it.
void TurnCamera(cScene* s, float deltaY) {
    SetCameraRotation(-s->cameraRotation[0], s->cameraRotation[1] + deltaY, s->cameraRotation[2]);
}

void CycleFocus(cScene* s) {
    if (s->focus < -2) {
        s->focus = -1;
    } else if (s->focus == -1) {
        const int picked = PickCentreObject();
        if (picked >= 0 && picked < MAX_SLOTS && s->objects[picked]) s->focus = picked;
    } else if (s->focus >= 0) {
        s->focus = -2;
    } else {
        s->focus = -1;
    }
}

}  // namespace

void FillKeyTable(cScene* s) {
    s->keyBack = VD_VK_DOWN;
    s->keyForward = VD_VK_UP;
    s->keyTurnLeft = VD_VK_LEFT;
    s->keyTurnRight = VD_VK_RIGHT;
    s->keyScreenshot = 'G';
    s->keyQuit = VD_VK_ESCAPE;
    s->keyStereo = 'S';
    s->keyEyeAngleDown = '1';
    s->keyEyeAngleUp = '2';
    s->keyEyeOffsetDown = '3';
    s->keyEyeOffsetUp = '4';
    s->keyFocus = 'C';
    s->keyDrawMode = 'D';
    s->keyGeometry = 'I';
    s->keyInfo = 'F';
}

void HandleKey(int32_t code) {
    cScene* s = gScene;
    if (!s) return;
    if (code == s->keyQuit && s->window) PlatformPostMessage(s->window, VD_WM_CLOSE, 0, 0);
    if (!s->running || !s->keyboardControl) return;

    if (code == s->keyForward) Walk(s, 1.0f);
    else if (code == s->keyBack) Walk(s, -1.0f);
    else if (code == s->keyTurnRight) TurnCamera(s, s->turnSpeed);
    else if (code == s->keyTurnLeft) TurnCamera(s, -s->turnSpeed);
    else if (code == s->keyScreenshot) SaveScreenshot(s);

    if (code == s->keyFocus) CycleFocus(s);
    if (code == s->keyDrawMode) SetDrawMode(s, s->drawMode == 1 ? 4 : 1);
    if (code == s->keyGeometry && ++s->geometryMode > 4) s->geometryMode = 0;
    if (code == s->keyInfo) s->infoOverlay = !s->infoOverlay;
    if (code == s->keyStereo) s->stereo = !s->stereo;
    if (code == s->keyEyeAngleDown) s->eyeAngle -= 0.01f;
    if (code == s->keyEyeAngleUp) s->eyeAngle += 0.01f;
    if (code == s->keyEyeOffsetDown) s->eyeOffset -= 0.05f;
    if (code == s->keyEyeOffsetUp) s->eyeOffset += 0.05f;
}

void HandleMouseMove() {
    cScene* s = gScene;
    const int dx = s->mouseX - s->mouseDownX;
    const int dy = s->mouseY - s->mouseDownY;
    if (dx == 0 && dy == 0) return;
    if (s->focus == -2) {
        if (dx != 0) SpinCamera(-dx * s->turnSpeed, 0);
        if (dy != 0) SpinCamera(0, -dy * s->turnSpeed);
    } else if (s->focus == -1) {
        if (dy != 0) {
            s->cameraRotation[0] += dy * s->turnSpeed;
            DirtyView(s);
        }
        if (dx != 0) {
            s->cameraRotation[1] += dx * s->turnSpeed;
            DirtyView(s);
        }
    } else if (s->focus >= 0 && s->focus < MAX_SLOTS && s->objects[s->focus]) {
        cObject* object = s->objects[s->focus];
        object->rotation[0] += dy * s->turnSpeed;
        object->rotation[1] += dx * s->turnSpeed;
        BuildTransform(object);
        object->transformChanged = 1;
    }
    s->mouseDownX = s->mouseX;
    s->mouseDownY = s->mouseY;
}

intptr_t WindowProc(PlatformWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    cScene* s = gScene;
    if (!s || !s->running) return PlatformDefWindowProc(window, message, wParam, lParam);
    switch (message) {
    case VD_WM_SIZE:
        glFlush();
        Resize(0, -1, -1);
        break;
    case VD_WM_CLOSE:
        s->running = 0;
        PlatformPostQuitMessage(0);
        return 1;
    case VD_WM_KEYDOWN:
        HandleKey(static_cast<int32_t>(wParam));
        s->mouseButton = static_cast<int32_t>(wParam);
        break;
    case VD_WM_MOUSEMOVE:
        if (s->mouseButton < 0) {
            s->mouseX = PlatformLoWord(lParam);
            s->mouseY = PlatformHiWord(lParam);
            if (s->keyboardControl) HandleMouseMove();
        }
        break;
    case VD_WM_LBUTTONDOWN:
    case VD_WM_RBUTTONDOWN:
        s->mouseX = PlatformLoWord(lParam);
        s->mouseY = PlatformHiWord(lParam);
        s->mouseButton = message == VD_WM_LBUTTONDOWN ? -1 : -2;
        s->mouseDownX = s->mouseX;
        s->mouseDownY = s->mouseY;
        break;
    case VD_WM_LBUTTONUP:
    case VD_WM_RBUTTONUP:
        s->mouseButton = 0;
        break;
    case VD_WM_MOUSEWHEEL:
        if (static_cast<uint16_t>((wParam >> 16) & 0xFFFF) > VD_WHEEL_DELTA) HandleKey(s->keyBack);
        else HandleKey(s->keyForward);
        break;
    default:
        break;
    }
    return PlatformDefWindowProc(window, message, wParam, lParam);
}
