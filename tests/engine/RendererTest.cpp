#include "engine/Renderer.h"

#include "EngineFixture.h"
#include "engine/Layer.h"
#include "engine/Sprite.h"
#include "engine/headless/HeadlessRuntime.h"

#include <random>

using namespace engine;

class RendererTest : public EngineFixture {
protected:
    std::uint32_t pixelAt(const Canvas& canvas, int x, int yFromBottom)
    {
        return canvas.pixels[static_cast<std::size_t>(canvas.height - 1 - yFromBottom) * canvas.width + x] & 0xFFFFFF;
    }
};

TEST_F(RendererTest, SpritesAndLayersFollowZOrderAnchorScaleTintAndVisibility)
{
    HeadlessRuntime runtime({ 100, 100 });
    auto scene = runScene();
    auto red = makeImage("red.png", 10, 10, { 255, 0, 0, 255 });
    auto blue = makeImage("blue.png", 10, 10, { 0, 0, 255, 255 });

    auto under = Sprite::create(blue);
    under->setPosition(20, 20); // centre anchor: covers 15..25
    scene->addChild(under, 1);
    auto over = Sprite::create(red);
    over->setPosition(20, 20);
    scene->addChild(over, 0); // lower z: drawn first despite being added later
    auto scaled = Sprite::create(red);
    scaled->setAnchorPoint({ 0, 0 });
    scaled->setScale(2);
    scaled->setPosition(50, 50); // covers 50..70
    scene->addChild(scaled);
    auto tinted = Sprite::create(red);
    tinted->setColor({ 128, 128, 128 });
    tinted->setPosition(80, 20);
    scene->addChild(tinted);
    auto hidden = Sprite::create(red);
    hidden->setPosition(80, 80);
    hidden->setVisible(false);
    scene->addChild(hidden);
    auto veil = ColorLayer::create({ 255, 255, 255, 128 }, 10, 10);
    veil->setPosition(0, 90);
    scene->addChild(veil);

    const Canvas& canvas = runtime.render();
    EXPECT_EQ(pixelAt(canvas, 20, 20), 0x0000FFu);
    EXPECT_EQ(pixelAt(canvas, 69, 69), 0xFF0000u);
    EXPECT_EQ(pixelAt(canvas, 71, 71), 0x000000u);
    EXPECT_EQ(pixelAt(canvas, 80, 20), 0x800000u);
    EXPECT_EQ(pixelAt(canvas, 80, 80), 0x000000u);
    EXPECT_EQ(pixelAt(canvas, 5, 95), 0x808080u);

    auto changed = runtime.saveScreenshot((root_ / "shot.png").string());
    ASSERT_TRUE(changed.ok()) << changed.error();
    auto image = loadImageFile((root_ / "shot.png").string());
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->width, 100);
    EXPECT_EQ(image->pixelAt(20, 79)[2], 255); // blue, y counted from the top
}

TEST_F(RendererTest, ContentScaleFactorSizesSpritesInPoints)
{
    HeadlessRuntime runtime({ 64, 64 });
    Director::instance().setContentScaleFactor(2);
    auto scene = runScene();
    auto sprite = Sprite::create(makeImage("square.png", 20, 20, { 0, 255, 0, 255 }));
    EXPECT_EQ(sprite->contentSize(), (Size { 10, 10 }));
    sprite->setAnchorPoint({ 0, 0 });
    scene->addChild(sprite);
    const Canvas& canvas = runtime.render();
    EXPECT_EQ(pixelAt(canvas, 9, 9), 0x00FF00u);
    EXPECT_EQ(pixelAt(canvas, 11, 11), 0x000000u);
}

TEST_F(RendererTest, TextureReplacementAndMissingImages)
{
    HeadlessRuntime runtime({ 20, 20 });
    auto scene = runScene();
    auto sprite = Sprite::create(makeImage("a.png", 4, 4, { 255, 0, 0, 255 }));
    makeImage("b.png", 4, 4, { 0, 255, 0, 255 });
    sprite->setPosition(10, 10);
    scene->addChild(sprite);
    EXPECT_TRUE(sprite->setTexture("b.png"));
    EXPECT_FALSE(sprite->setTexture("missing.png"));
    EXPECT_EQ(pixelAt(runtime.render(), 10, 10), 0x00FF00u);
    EXPECT_FALSE(Sprite::create("missing.png"));
}

TEST_F(RendererTest, SceneChangeFlagTracksVisibleChangesOnly)
{
    auto scene = runScene();
    auto node = Node::create();
    scene->addChild(node);
    takeSceneChanged();
    node->setVisible(true);
    node->setPosition(0, 0);
    EXPECT_FALSE(takeSceneChanged());
    node->setVisible(false);
    EXPECT_TRUE(takeSceneChanged());
    EXPECT_FALSE(takeSceneChanged());
}

TEST_F(RendererTest, RedrawingOnlyChangedTilesGivesTheFullPicture)
{
    Director::instance().setVisibleSize({ 200, 150 });
    auto scene = runScene();
    auto backdrop = ColorLayer::create({ 40, 80, 120, 255 }, 200, 150);
    scene->addChild(backdrop);
    auto display = Node::create();
    display->setScale(1.15f); // dots on fractional pixels, as on the phone
    scene->addChild(display);
    makeImage("dot.png", 4, 4, { 20, 30, 10, 255 });
    std::vector<RefPtr<Sprite>> dots;
    for (int i = 0; i < 600; ++i) {
        auto dot = Sprite::create("dot.png");
        dot->setPosition(4 + (i % 40) * 4, 4 + (i / 40) * 4);
        display->addChild(dot);
        dots.push_back(dot);
    }
    auto tinted = Sprite::create(makeImage("key.png", 20, 10, { 200, 200, 200, 255 }));
    tinted->setPosition(150, 120);
    scene->addChild(tinted);

    Renderer incremental;
    Canvas picture;
    picture.resize(200, 150);
    incremental.render(*scene, picture, 1);
    EXPECT_TRUE(incremental.renderChanges(*scene, picture, 1).isEmpty());

    auto fullPicture = [&] {
        Renderer fresh;
        Canvas canvas;
        canvas.resize(200, 150);
        fresh.render(*scene, canvas, 1);
        return canvas.pixels;
    };
    // A few dots in one corner blink: only their tiles are painted.
    for (int i = 0; i < 40; i += 3)
        dots[i]->setVisible(false);
    PixelRect painted = incremental.renderChanges(*scene, picture, 1);
    EXPECT_EQ(picture.pixels, fullPicture());
    EXPECT_FALSE(painted.isEmpty());
    EXPECT_LE(painted.width * painted.height, 200 * 2 * Renderer::tileSize);
    // Moves, tints, texture changes and removals elsewhere.
    tinted->setColor({ 200, 200, 200 });
    dots[300]->setPosition(100, 40);
    dots[301]->setTexture("key.png");
    dots[302]->removeFromParent();
    backdrop->setOpacity(128);
    incremental.renderChanges(*scene, picture, 1);
    EXPECT_EQ(picture.pixels, fullPicture());
    // Somebody else wrote into the canvas: after invalidate the next frame paints it all again.
    std::fill(picture.pixels.begin(), picture.pixels.end(), 0xFF000000u);
    incremental.invalidate();
    EXPECT_FALSE(incremental.renderChanges(*scene, picture, 1).isEmpty());
    EXPECT_EQ(picture.pixels, fullPicture());
}

// A dot as the display's: a white square with a soft rim, its light gap.
RefPtr<Texture> makeDotWithGap()
{
    Image image;
    image.width = 4;
    image.height = 4;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            bool rimX = x == 0 || x == 3;
            bool rimY = y == 0 || y == 3;
            std::uint8_t alpha = rimX && rimY ? 136 : rimX || rimY ? 179 : 255;
            image.pixels.insert(image.pixels.end(), { 255, 255, 255, alpha });
        }
    }
    return Texture::create(image, "dot-with-gap");
}

// As on the phone: a display scaled by 1.15 at a fractional place, a block
// of dots centred on a pitch of 4 points, drawn where that pitch is a whole
// number of pixels. Every dot must look alike (evenly spaced) and as a
// bright square with a dim gap: across a row of dots and up a column, one
// pixel of each pitch, the one the gaps of two neighbours share, is clearly
// dimmer than every other pixel of that pitch.
TEST_F(RendererTest, WholePixelPlacementKeepsEachDotsGapInOnePixelAtEveryWholePitch)
{
    Director::instance().setVisibleSize({ 300, 120 });
    auto scene = runScene();
    auto display = Node::create();
    display->setScale(1.15f);
    display->setPosition(10.37f, 10.61f);
    scene->addChild(display);
    // Sprites are made from a file; each then shows the dot with its gap.
    makeImage("dot.png", 4, 4, { 255, 255, 255, 255 });
    auto dotImage = makeDotWithGap();
    constexpr int columns = 16;
    constexpr int rows = 6;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            auto dot = Sprite::create("dot.png");
            ASSERT_TRUE(dot);
            dot->setTexture(dotImage);
            dot->setPosition(column * 4.0f, row * 4.0f);
            display->addChild(dot);
        }
    }
    for (int pitch = 2; pitch <= 6; ++pitch) {
        SCOPED_TRACE("a pitch of " + std::to_string(pitch) + " pixels");
        float pixelsPerPoint = pitch / (4 * 1.15f);
        Renderer renderer;
        renderer.setWholePixelPlacement(true);
        Canvas canvas;
        canvas.resize(static_cast<int>(300 * pixelsPerPoint), static_cast<int>(120 * pixelsPerPoint));
        renderer.render(*scene, canvas, pixelsPerPoint);

        // The middle of the block, away from its outer rims, and in it the
        // brightest row and column: they cross the dots' squares.
        int left = static_cast<int>((10.37f + 1.15f * 8) * pixelsPerPoint);
        int bottom = static_cast<int>((10.61f + 1.15f * 8) * pixelsPerPoint);
        int span = pitch * 3;
        auto brightness = [&](int x, int y) { return static_cast<int>(pixelAt(canvas, x, y) & 0xFF); };
        auto brightestLine = [&](bool across) {
            int best = 0;
            int bestSum = -1;
            for (int line = 0; line < pitch; ++line) {
                int sum = 0;
                for (int along = 0; along < span; ++along)
                    sum += across ? brightness(left + along, bottom + line) : brightness(left + line, bottom + along);
                if (sum > bestSum) {
                    bestSum = sum;
                    best = line;
                }
            }
            return best;
        };
        for (bool across : { true, false }) {
            SCOPED_TRACE(across ? "across a row of dots" : "up a column of dots");
            int line = brightestLine(!across);
            std::vector<int> profile;
            for (int along = 0; along < span; ++along)
                profile.push_back(
                    across ? brightness(left + along, bottom + line) : brightness(left + line, bottom + along));
            for (int at = pitch; at < span; ++at)
                EXPECT_EQ(profile[at], profile[at - pitch]) << "the dots are not alike at " << at;
            int gap = static_cast<int>(std::min_element(profile.begin(), profile.begin() + pitch) - profile.begin());
            for (int at = 0; at < pitch; ++at) {
                if (at != gap) {
                    EXPECT_GE(profile[at] - profile[gap], 16)
                        << "the gap is not one dim pixel: " << profile[gap] << " beside " << profile[at];
                }
            }
        }
    }
}

// The record kept between frames: after any mix of changes, a frame that
// paints only what changed gives the picture of a full redraw. Random
// changes over a tree of nested nodes, sprites and layers, with a second
// renderer drawing a part of the tree in between now and then.
TEST_F(RendererTest, AKeptRecordGivesTheFullPictureAfterAnyChanges)
{
    Director::instance().setVisibleSize({ 160, 120 });
    auto scene = runScene();
    makeImage("dot.png", 4, 4, { 250, 250, 250, 255 });
    makeImage("soft.png", 6, 6, { 30, 200, 90, 140 });
    makeImage("wide.png", 40, 12, { 200, 60, 60, 255 });
    const char* images[] = { "dot.png", "soft.png", "wide.png" };

    std::mt19937 random(20261223);
    auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    auto between = [&](float low, float high) { return low + (high - low) * (random() % 1000) / 1000.0f; };
    std::vector<RefPtr<Node>> nodes { scene };
    auto addNode = [&] {
        RefPtr<Node> node;
        switch (pick(3)) {
        case 0:
            node = Node::create();
            node->setScale(between(0.6f, 1.6f));
            break;
        case 1:
            node = Sprite::create(images[pick(3)]);
            break;
        default:
            node = ColorLayer::create(
                { 10, 40, 200, static_cast<std::uint8_t>(60 + pick(196)) }, between(5, 60), between(5, 60));
            break;
        }
        node->setPosition(between(-10, 150), between(-10, 110));
        nodes[pick(nodes.size())]->addChild(node, static_cast<int>(pick(5)) - 2);
        nodes.push_back(node);
    };
    for (int i = 0; i < 120; ++i)
        addNode();

    Renderer incremental;
    Canvas picture;
    picture.resize(160, 120);
    incremental.render(*scene, picture, 1.25f);
    Renderer other;
    Canvas otherPicture;
    otherPicture.resize(80, 60);
    int partial = 0;
    for (int frame = 0; frame < 300; ++frame) {
        int changes = 1 + static_cast<int>(pick(6));
        for (int c = 0; c < changes; ++c) {
            Node& node = *nodes[1 + pick(nodes.size() - 1)];
            switch (pick(9)) {
            case 0:
                node.setVisible(!node.isVisible());
                break;
            case 1:
                node.setPosition(node.position() + Vec2 { between(-6, 6), between(-6, 6) });
                break;
            case 2:
                node.setScale(between(0.6f, 1.6f));
                break;
            case 3:
                if (auto* sprite = dynamic_cast<Sprite*>(&node))
                    sprite->setColor({ static_cast<std::uint8_t>(pick(256)), 255, 128 });
                else if (auto* layer = dynamic_cast<ColorLayer*>(&node))
                    layer->setOpacity(static_cast<std::uint8_t>(pick(256)));
                break;
            case 4:
                if (auto* sprite = dynamic_cast<Sprite*>(&node))
                    sprite->setTexture(images[pick(3)]);
                break;
            case 5: {
                // Moved elsewhere, unless that would put it under itself.
                Node* parent = nodes[pick(nodes.size())].get();
                bool underItself = false;
                for (Node* n = parent; n; n = n->parent())
                    underItself = underItself || n == &node;
                if (!underItself && node.parent()) {
                    RefPtr<Node> keep(&node);
                    node.removeFromParent();
                    parent->addChild(keep, static_cast<int>(pick(5)) - 2);
                }
                break;
            }
            case 6:
                addNode();
                break;
            case 7:
                node.setAnchorPoint({ between(0, 1), between(0, 1) });
                break;
            default:
                if (pick(4) == 0)
                    node.removeAllChildren();
                break;
            }
        }
        if (frame % 37 == 0)
            other.renderChanges(*nodes[1 + pick(nodes.size() - 1)], otherPicture, 1.0f);
        if (frame % 53 == 0)
            other.renderChanges(*scene, otherPicture, 1.0f);
        PixelRect painted = incremental.renderChanges(*scene, picture, 1.25f);
        partial += painted.width * painted.height < 160 * 120;
        Renderer fresh(false);
        Canvas full;
        full.resize(160, 120);
        fresh.render(*scene, full, 1.25f);
        ASSERT_EQ(picture.pixels, full.pixels) << "frame " << frame;
        if (frame % 10 == 0) {
            ASSERT_TRUE(incremental.renderChanges(*scene, picture, 1.25f).isEmpty()) << "nothing changed";
        }
    }
    EXPECT_GT(partial, 150) << "most frames paint only a part of the picture";

    // A second renderer drew a part of the tree since: where that part was
    // is painted over too when it moves.
    auto group = Node::create();
    scene->addChild(group, 10);
    auto marker = Sprite::create("wide.png");
    marker->setPosition(20, 20);
    group->addChild(marker);
    incremental.renderChanges(*scene, picture, 1.25f);
    other.renderChanges(*group, otherPicture, 1.0f);
    marker->setPosition(120, 90);
    auto fullPicture = [&] {
        Renderer fresh(false);
        Canvas full;
        full.resize(160, 120);
        fresh.render(*scene, full, 1.25f);
        return full.pixels;
    };
    incremental.renderChanges(*scene, picture, 1.25f);
    EXPECT_EQ(picture.pixels, fullPicture());

    // A node moved to a parent with the same transform keeps nothing of what
    // was recorded under the old one.
    auto first = Node::create();
    auto second = Node::create();
    scene->addChild(first, 11);
    scene->addChild(second, 12);
    for (const char* image : { "dot.png", "wide.png", "soft.png" })
        first->addChild(Sprite::create(image));
    second->addChild(ColorLayer::create({ 90, 90, 0, 255 }, 30, 30));
    incremental.renderChanges(*scene, picture, 1.25f);
    RefPtr<Node> moving = first->children()[2];
    moving->removeFromParent();
    second->addChild(moving);
    incremental.renderChanges(*scene, picture, 1.25f);
    EXPECT_EQ(picture.pixels, fullPicture());
}
