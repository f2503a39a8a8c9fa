// Proves the Bullet, googletest and (when built) FreeImage libraries of the Windows prefix:
// each one does a small real job under Wine.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#if VANDREL_CHECK_FREEIMAGE
#include <FreeImage.h>
#endif

TEST(WindowsDeps, BallSettlesOnFloor) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.81f, 0));

  btStaticPlaneShape floor_shape(btVector3(0, 1, 0), 0);
  btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &floor_shape));
  world.addRigidBody(&floor);

  btSphereShape ball_shape(0.5f);
  btVector3 inertia;
  ball_shape.calculateLocalInertia(1, inertia);
  btDefaultMotionState motion(btTransform(btQuaternion::getIdentity(), btVector3(0, 3, 0)));
  btRigidBody ball(btRigidBody::btRigidBodyConstructionInfo(1, &motion, &ball_shape, inertia));
  world.addRigidBody(&ball);

  for (int i = 0; i < 240; ++i) world.stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
  EXPECT_NEAR(ball.getCenterOfMassPosition().y(), 0.5f, 0.02f);

  world.removeRigidBody(&ball);
  world.removeRigidBody(&floor);
}

#if VANDREL_CHECK_FREEIMAGE
namespace {

struct FreeImageRun {
  FreeImageRun() { FreeImage_Initialise(FALSE); }
  ~FreeImageRun() { FreeImage_DeInitialise(); }
};

// Encodes an 8x8 image in memory with FORMAT, decodes it and returns the pixel at (2, 1).
// The gradient (red = 60 x, green = 60 y) checks pixel placement; lossy formats get one flat
// colour, (120, 60, 200), which they keep closely.
RGBQUAD round_trip(FREE_IMAGE_FORMAT format, int flags, bool gradient) {
  FIBITMAP* image = FreeImage_Allocate(8, 8, 24);
  for (unsigned y = 0; y < 8; ++y) {
    for (unsigned x = 0; x < 8; ++x) {
      RGBQUAD colour{};
      colour.rgbRed = static_cast<BYTE>(gradient ? x * 30 : 120);
      colour.rgbGreen = static_cast<BYTE>(gradient ? y * 30 : 60);
      colour.rgbBlue = 200;
      FreeImage_SetPixelColor(image, x, y, &colour);
    }
  }
  FIMEMORY* memory = FreeImage_OpenMemory();
  RGBQUAD result{};
  if (FreeImage_SaveToMemory(format, image, memory, flags)) {
    FreeImage_SeekMemory(memory, 0, SEEK_SET);
    EXPECT_EQ(FreeImage_GetFileTypeFromMemory(memory, 0), format);
    FIBITMAP* decoded = FreeImage_LoadFromMemory(format, memory, 0);
    if (decoded) {
      FreeImage_GetPixelColor(decoded, 2, 1, &result);
      FreeImage_Unload(decoded);
    }
  } else {
    ADD_FAILURE() << "could not encode " << FreeImage_GetFormatFromFIF(format);
  }
  FreeImage_CloseMemory(memory);
  FreeImage_Unload(image);
  return result;
}

}  // namespace

TEST(WindowsDeps, FreeImagePngAndJpegRoundTrip) {
  FreeImageRun run;
  const RGBQUAD png = round_trip(FIF_PNG, PNG_DEFAULT, true);
  EXPECT_EQ(png.rgbRed, 60);
  EXPECT_EQ(png.rgbGreen, 30);
  EXPECT_EQ(png.rgbBlue, 200);
  const RGBQUAD jpeg = round_trip(FIF_JPEG, JPEG_QUALITYSUPERB, false);
  EXPECT_NEAR(jpeg.rgbRed, 120, 4);
  EXPECT_NEAR(jpeg.rgbGreen, 60, 4);
  EXPECT_NEAR(jpeg.rgbBlue, 200, 4);
}

// The formats whose codecs are not built keep their numbers but read nothing.
TEST(WindowsDeps, FreeImageLeftOutFormatsKeepTheirNumbers) {
  FreeImageRun run;
  EXPECT_STREQ(FreeImage_GetFormatFromFIF(FIF_TIFF), "TIFF");
  EXPECT_STREQ(FreeImage_GetFormatFromFIF(FIF_WEBP), "WebP");
  EXPECT_STREQ(FreeImage_GetFormatFromFIF(FIF_JXR), "JPEG-XR");
  EXPECT_STREQ(FreeImage_GetFormatFromFIF(FIF_PFM), "PFM");
  EXPECT_FALSE(FreeImage_FIFSupportsReading(FIF_TIFF));
  EXPECT_TRUE(FreeImage_FIFSupportsReading(FIF_PSD));
  EXPECT_TRUE(FreeImage_FIFSupportsReading(FIF_TARGA));
}
#endif
