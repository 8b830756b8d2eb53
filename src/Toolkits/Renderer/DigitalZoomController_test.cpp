/*
 * Checks the controller against dewarped test pictures: which lenses it refuses, how far each move
 * goes, which state texts it takes and what it does after a failure. Results are read back through
 * GetState, GetZoomFactor and the observer's count, and the home picture is compared with one
 * drawn by a transformation that the test drives itself. Tests that steer first pass a picture
 * through ApplyZoom, mostly by Activate, because moves do nothing before that. The last test runs
 * renderer, callers and observer registration on threads of their own, with CmSteeringTurns making
 * sure that moves fall between the renderer's steps.
 */
#include "Toolkits/Renderer/DigitalZoomController.h"

#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/Transformation/TransformationTestSupport.h"
#include "Platform/Dewarp/DewarpFaults.h"
#include "Platform/Direct3D11/D3D11Faults.h"
#include "Toolkits/Framework/Core/ConfigurationReaderTestSupport.h"
#include "Toolkits/Framework/Core/PanoramicLensReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <locale>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace NmToolkit
{
namespace
{
using NmMediaProcessing::CmDxSurface;
using NmMediaProcessing::CmImmerVisionTransformation;
using NmMediaProcessing::NmTransformationTest::ReadRaw;
using NmPlatform::CmDewarpFaults;
using NmPlatform::EmDewarpCall;

// The defaults give a lens the controller accepts; a test changes one argument to get another
// mount or a refused configuration.
std::string Lens(const std::string& mount = "ceiling", const std::string& enabled = "yes")
{
    return "<panoramiclens><enabled>" + enabled + "</enabled><cameramount>" + mount +
           "</cameramount><type>immervision</type><immervision><lensprofile><rpl>A0IFV</rpl><name>Fisheye</name>"
           "<fovangle>180</fovangle></lensprofile></immervision></panoramiclens>";
}

// The pan, tilt and zoom of a state text.
std::vector<double> Values(const std::string& state)
{
    std::istringstream in(state);
    in.imbue(std::locale::classic());
    // Read as words and dropped, so a text of any mount will do. The count is not compared with
    // the values found, which is why callers check the size before they rely on it.
    std::string version, mount, count;
    in >> version >> mount >> count;
    std::vector<double> values;
    for (double value = 0; in >> value;)
        values.push_back(value);
    return values;
}

// Writes mount 0, which fits the fixture's ceiling lens, with the same locale and precision as
// GetState, so that no digits are lost on the way in.
std::string State(double pan, double tilt, double zoom)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(15);
    out << "1 0 3 " << pan << ' ' << tilt << ' ' << zoom;
    return out.str();
}

// Only ever counts up; tests look at the difference between two readings, as Notified does.
class CmCountingObserver : public ImDigitalZoomObserver
{
public:
    void OnDigitalZoomChanged() override { ++told; }
    std::atomic<int> told{0};
};

class DigitalZoomControllerTest : public ::testing::Test
{
protected:
    DigitalZoomControllerTest() { m_zoom.AddObserver(&m_observer); }

    // ffmpeg's second test pattern, square, as the fisheye's picture.
    std::shared_ptr<CmDxSurface> Picture(uint32_t side = 256)
    {
        auto surface = NmMediaProcessing::NmDxSurfaceTest::Surface(side, side, DXGI_FORMAT_B8G8R8A8_UNORM, m_device);
        NmMediaProcessing::NmTransformationTest::WriteRaw(
            *surface, NmMediaProcessing::NmDxSurfaceTest::TestSourceFrame(side, side, "bgra", "testsrc2"));
        return surface;
    }
    // A failed assertion leaves only this function, not the test that called it.
    void Activate(int32_t width, int32_t height)
    {
        auto surface = Picture();
        ASSERT_TRUE(m_zoom.ApplyZoom(surface, width, height));
    }
    // How often the observer is told at the renderer's next step.
    int Notified()
    {
        // NotifyObservers takes the flag down, so the result is 0 or 1 however many changes came
        // before. Tests also call this just to clear older changes.
        const int before = m_observer.told;
        m_zoom.NotifyObservers();
        return m_observer.told - before;
    }

    // Members are destroyed in reverse order, so the fault scopes, declared first, outlast the
    // device and the controller.
    NmPlatform::CmD3D11FaultScope m_d3d;
    NmPlatform::CmDewarpFaultScope m_dewarp;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device = NmMediaProcessing::NmDxSurfaceTest::Device();
    CmDigitalZoomController m_zoom{Lens()};
    // Destroyed before m_zoom, which still has its address then; the controller's destructor is
    // defaulted and calls no observer.
    CmCountingObserver m_observer;
};

TEST(DigitalZoomController, RefusesAConfigurationWithoutADewarpingLens)
{
    // The empty text is refused before any parsing. The last case holds a lens that is valid in
    // itself but is not the root element.
    const struct
    {
        std::string configuration;
        std::string detail;
    } cases[] = {
        {"", "Configuration is empty"},
        {Lens("ceiling", "no"), "lens not enabled"},
        {Lens("roof"), "Unknown cameramount:roof"},
        {"<camera>" + Lens() + "</camera>", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.configuration);
        NmToolkitTest::ExpectInvalidArgument(
            [&] { CmDigitalZoomController zoom(c.configuration); }, 1,
            "Argument 'configurationXML' has invalid value '" + c.configuration + "' specified!", c.detail);
    }
}

TEST_F(DigitalZoomControllerTest, ShowsTheHomeViewAsTheDewarpingDoes)
{
    auto surface = Picture();
    ASSERT_TRUE(m_zoom.ApplyZoom(surface, 320, 240));
    EXPECT_EQ((NmMediaProcessing::SmDxSurfaceSize{320, 240}), surface->Size());

    // The reference goes through the same steps as the constructor and ApplyZoom, so the two
    // pictures must match byte for byte. HomeZoom is local to the controller's source, so its 0.75
    // is repeated here and must change with it.
    std::string error;
    auto document = NmToolkitTest::Document(Lens());
    auto made = CreatePanoramicTransformation(*document, false, error);
    auto& reference = dynamic_cast<CmImmerVisionTransformation&>(*made);
    reference.SetNormalizedZoom(0.75);
    reference.SetFlipOutput(false);
    reference.SetOutputSize(320, 240);
    auto expected = Picture();
    reference.TransformSurface(expected);
    EXPECT_EQ(ReadRaw(*expected), ReadRaw(*surface));
    EXPECT_NEAR(0.1 + 0.9 * 0.75, m_zoom.GetZoomFactor(), 1e-6);
    // The first picture makes the controller active without counting as a change of view.
    EXPECT_EQ(0, Notified());
}

// A negative window side stands for the picture's own size, not for a huge unsigned output.
TEST_F(DigitalZoomControllerTest, TakesANegativeSideAsThePicturesOwn)
{
    // `result` is the surface's size afterwards: a refused call must leave the 256 x 256 picture
    // alone, and a negative side must take over just that side, as -1 x 120 becoming 256 x 120
    // shows.
    const struct
    {
        int32_t width, height;
        bool applied;
        NmMediaProcessing::SmDxSurfaceSize result;
    } cases[] = {{-1, -1, true, {256, 256}},
                 {-1, 120, true, {256, 120}},
                 {0, 240, false, {256, 256}},
                 {320, 0, false, {256, 256}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        auto surface = Picture();
        EXPECT_EQ(c.applied, m_zoom.ApplyZoom(surface, c.width, c.height));
        EXPECT_EQ(c.result, surface->Size());
    }
    std::shared_ptr<CmDxSurface> none;
    EXPECT_FALSE(m_zoom.ApplyZoom(none, 320, 240));
}

TEST_F(DigitalZoomControllerTest, DoesNotMoveBeforeTheFirstPicture)
{
    // While inactive, GetState returns the kept text, and nothing has been kept yet.
    EXPECT_EQ("", m_zoom.GetState());
    m_zoom.Move(2);
    m_zoom.Move(9);
    m_zoom.CenterOn(0.9, 0.9);
    m_zoom.ZoomToRectangle(0.1, 0.1, 0.2, 0.2);
    // Kept without a change being flagged, which the count of 0 below relies on.
    m_zoom.SetState("1 0 3 10.5 45 90");
    EXPECT_EQ("1 0 3 10.5 45 90", m_zoom.GetState());
    EXPECT_EQ(0, Notified());
    EXPECT_TRUE(m_zoom.MapPoints({}).empty());

    Activate(640, 480);
    // The text is now written from the dewarping's position and no longer the kept string, so
    // equality shows that the text was applied.
    EXPECT_EQ("1 0 3 10.5 45 90", m_zoom.GetState());
    EXPECT_EQ(0, Notified());
    // The step up is a tenth of the view's width: 0.1 / (4 / 3) of its height.
    m_zoom.Move(0);
    const std::vector<double> moved = Values(m_zoom.GetState());
    ASSERT_EQ(3u, moved.size());
    EXPECT_NEAR(10.5, moved[0], 1e-4);
    // With a zoom of 90 the expected tilt is 45 + 0.075 * 135 = 55.125.
    EXPECT_NEAR(45 + 0.075 * 1.5 * 90, moved[1], 1e-4);
    EXPECT_NEAR(90, moved[2], 1e-4);
    EXPECT_EQ(1, Notified());
}

TEST_F(DigitalZoomControllerTest, MovesByATenthOfTheViewAndGoesHome)
{
    Activate(640, 320); // aspect 2: a step up or down is 0.05 of the height
    const struct
    {
        int32_t direction;
        double x, y; // the view point centred on; -1: no move
    } cases[] = {{0, 0.5, 0.45}, {1, 0.6, 0.45}, {2, 0.6, 0.5},  {3, 0.6, 0.55}, {4, 0.5, 0.55},
                 {5, 0.4, 0.55}, {6, 0.4, 0.5},  {7, 0.4, 0.45}, {11, -1, -1},   {-1, -1, -1}};
    // Going home gives the starting position to compare with; the call after it clears the change
    // this raised.
    m_zoom.Move(8);
    Notified();
    const std::vector<double> home = Values(m_zoom.GetState());
    ASSERT_EQ(3u, home.size());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.direction);
        m_zoom.Move(c.direction);
        const std::vector<double> moved = Values(m_zoom.GetState());
        ASSERT_EQ(3u, moved.size());
        const bool moves = c.x >= 0;
        // Turns a distance in the view into a change of angle. With x = 0.6 the pan grows by 0.1 *
        // 1.5 = 0.15 times the zoom value.
        const double k = 1.5 * home[2];
        EXPECT_NEAR(home[0] + (moves ? (c.x - 0.5) * k : 0), moved[0], 1e-3);
        // View points count downwards while tilt counts upwards, hence 0.5 - y here against x -
        // 0.5 for the pan.
        EXPECT_NEAR(home[1] + (moves ? (0.5 - c.y) * k : 0), moved[1], 1e-3);
        // Compared exactly, because centring on a point must not touch the zoom.
        EXPECT_EQ(home[2], moved[2]);
        EXPECT_EQ(moves ? 1 : 0, Notified());
        m_zoom.Move(8);
        EXPECT_EQ(1, Notified());
        // Move(8) sets only the normalized zoom, yet pan and tilt are expected back at their home
        // values too.
        EXPECT_EQ(home, Values(m_zoom.GetState()));
    }
}

TEST_F(DigitalZoomControllerTest, ZoomsInStepsOfTheSquareRoot)
{
    Activate(320, 240);
    // Asks for zooms beyond both ends and reads back what the dewarping made of them, which gives
    // the limits of its range without writing them into the test.
    m_zoom.SetState(State(0, 45, 0));
    const double narrowest = Values(m_zoom.GetState())[2];
    m_zoom.SetState(State(0, 45, 1000));
    const double widest = Values(m_zoom.GetState())[2];
    ASSERT_LT(narrowest, widest);
    // Normalized zooms before and after one step. 0.01 has the root 0.1, which becomes 0.05 and so
    // 0.0025; 0.81 goes out to 0.95 squared, 0.9025. The cases at 0.0 and 1.0 stay put because the
    // root is clamped.
    const struct
    {
        double zoom;
        int32_t direction;
        double zoomed;
    } cases[] = {{0.01, 9, 0.0025}, {0.0, 9, 0.0}, {0.81, 10, 0.9025}, {1.0, 10, 1.0}, {0.81, 9, 0.7225}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.zoom << " direction " << c.direction);
        // Scales the normalized zoom into the range found above, as state texts hold the
        // dewarping's own zoom value.
        m_zoom.SetState(State(20, 30, narrowest + c.zoom * (widest - narrowest)));
        EXPECT_NEAR(0.1 + 0.9 * c.zoom, m_zoom.GetZoomFactor(), 1e-5);
        // Clears the change raised by SetState, so that the count below belongs to Move alone,
        // including the steps that stop at a limit.
        Notified();
        m_zoom.Move(c.direction);
        EXPECT_NEAR(0.1 + 0.9 * c.zoomed, m_zoom.GetZoomFactor(), 1e-5);
        const std::vector<double> zoomed = Values(m_zoom.GetState());
        EXPECT_NEAR(20, zoomed[0], 1e-4);
        EXPECT_NEAR(30, zoomed[1], 1e-4);
        EXPECT_EQ(1, Notified());
    }
}

TEST_F(DigitalZoomControllerTest, ReadsOnlyStateTextsOfItsOwnForm)
{
    Activate(320, 240);
    const std::string view = "1 0 3 10.5 45 90";
    // The first two cases show that words after the counted values are ignored and that tabs and
    // line breaks separate as spaces do. The others must leave `view` in place.
    const struct
    {
        std::string text;
        std::string state; // the state afterwards
    } cases[] = {
        {"1 0 3 -20 30 100 and more", "1 0 3 -20 30 100"},
        {"1 0 3\t-20\n30 100", "1 0 3 -20 30 100"},
        {"1 0 0", view},     // valid, no values
        {"1 0 2 1 2", view}, // valid, but not a position
        {"", view},
        {"1", view},
        {"1 0", view},
        {"2 0 3 1 2 3", view},
        {"1 0 3 1 2", view}, // ends before its last value
        {"1 0 3 1 x 3", view},
        {"1 1 3 1 2 3", view}, // a wall mount's text
        {"x 0 3 1 2 3", view},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Restores the known view before each case, so that a text accepted earlier cannot hide a
        // wrong result.
        m_zoom.SetState(view);
        Notified();
        m_zoom.SetState(c.text);
        EXPECT_EQ(c.state, m_zoom.GetState());
        EXPECT_EQ(1, Notified()) << "told even when the text was not valid";
    }
}

TEST(DigitalZoomController, WritesTheMountAsTheLensConfigurationCountsIt)
{
    const NmPlatform::CmD3D11FaultScope d3d;
    const struct
    {
        const char* mount;
        const char* state;
    } cases[] = {{"ceiling", "1 0 3 10.5 45 90"}, {"wall", "1 1 3 10.5 45 90"}, {"ground", "1 2 3 10.5 -45 90"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mount);
        // The mount is fixed when the lens is read, so each case needs a controller of its own.
        CmDigitalZoomController zoom(Lens(c.mount));
        auto surface = NmMediaProcessing::NmDxSurfaceTest::Surface(64, 64, DXGI_FORMAT_B8G8R8A8_UNORM,
                                                                   NmMediaProcessing::NmDxSurfaceTest::Device());
        // Needed before SetState: an inactive controller would hand the text back unread and the
        // comparison would prove nothing.
        ASSERT_TRUE(zoom.ApplyZoom(surface, 32, 32));
        // A text with the wrong mount number would be refused, and GetState would then show the
        // home view instead.
        zoom.SetState(c.state);
        EXPECT_EQ(c.state, zoom.GetState());
    }
}

TEST_F(DigitalZoomControllerTest, MapsPointsAsMapPointDoes)
{
    Activate(320, 240);
    const ImDigitalZoomController::point_list_t points = {{0.5, 0.5}, {0.3, 0.6}, {0.7, 0.2}};
    const auto mapped = m_zoom.MapPoints(points);
    ASSERT_EQ(points.size(), mapped.size());
    for (size_t i = 0; i < points.size(); ++i)
    {
        double x = 0, y = 0;
        m_zoom.MapPoint(points[i].first, points[i].second, x, y);
        // Exact equality holds because nothing moves the view between the two calls.
        EXPECT_EQ(x, mapped[i].first);
        EXPECT_EQ(y, mapped[i].second);
    }
    // Rules out a mapping that gives the same result for every point.
    EXPECT_NE(mapped[1], mapped[2]);
}

TEST_F(DigitalZoomControllerTest, ADewarpingFailureMakesItInactiveUntilTheNextPicture)
{
    // Makes the dewarping fail inside the next ApplyZoom, which reports it as false instead of
    // letting the error pass.
    CmDewarpFaults::Inject(EmDewarpCall::Update, 3);
    auto surface = Picture();
    EXPECT_FALSE(m_zoom.ApplyZoom(surface, 320, 240));
    m_zoom.Move(2);
    EXPECT_EQ(0, Notified()) << "inactive: moves do nothing";
    m_zoom.SetState("1 0 3 10.5 45 90");
    EXPECT_EQ("1 0 3 10.5 45 90", m_zoom.GetState());
    Activate(320, 240);
    EXPECT_EQ("1 0 3 10.5 45 90", m_zoom.GetState()) << "the kept text applied";
    EXPECT_EQ(0, Notified());

    m_zoom.Move(2);
    CmDewarpFaults::Inject(EmDewarpCall::Update, 3);
    surface = Picture();
    EXPECT_FALSE(m_zoom.ApplyZoom(surface, 320, 240));
    // The text kept earlier was cleared when the successful picture applied it.
    EXPECT_EQ("", m_zoom.GetState()) << "nothing kept since";
    m_zoom.Move(2);
    // The failed picture leaves the flag of the earlier move standing, while the move after it is
    // ignored.
    EXPECT_EQ(1, Notified()) << "only the move before the failure";
}

// The renderer's steps as turns for the steering callers, each of which moves at most once a
// turn: the lock does not queue its waiters, so callers that took it again at once would keep
// the renderer out as the renderer keeps them out. A turn begins when the renderer has told the
// observers, so a move begun in the renderer's current turn is one it has not told yet.
class CmSteeringTurns
{
public:
    void Told()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            ++m_turn;
        }
        m_changed.notify_all();
    }
    void AwaitMove()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // True only when a caller has reported a move for the current turn; a move from an earlier
        // turn may have been told already.
        m_changed.wait(lock, [&] { return m_movedTurn == m_turn; });
    }
    void End()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
        }
        m_changed.notify_all();
    }
    // Waits for a turn later than `turn` and takes it; false once the renderer has ended.
    bool NextTurn(int& turn)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Callers start with -1, which differs from the first turn, 0, so their first wait ends at
        // once. The check of m_ended keeps them from waiting for a turn that will never come.
        m_changed.wait(lock, [&] { return m_ended || m_turn != turn; });
        turn = m_turn;
        return !m_ended;
    }
    void Moved(int turn)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // A caller that was overtaken by Told reports an old turn. Recording it would let
            // AwaitMove return with no change left to tell.
            if (turn == m_turn)
                m_movedTurn = turn;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_turn = 0;
    // Matches no turn, so AwaitMove cannot return before the first move.
    int m_movedTurn = -1;
    bool m_ended = false;
};

// Callers steer and observers come and go while the renderer's thread zooms pictures and tells
// the observers; every burst of changes is told once. At every hundredth picture the renderer
// waits for a move begun since it last told, which the step that follows must tell: whatever
// the scheduling, moves land between the renderer's steps.
TEST_F(DigitalZoomControllerTest, SteersWhileTheRendererZooms)
{
    Activate(32, 32);
    std::atomic<bool> rendering{true};
    std::vector<CmCountingObserver> passing(4);
    CmSteeringTurns turns;
    const auto picture = Picture(64);
    std::thread renderer(
        [&]
        {
            for (int i = 0; i < 1000; ++i)
            {
                // True for pictures 50, 150 and so on up to 950, ten in all.
                const bool steered = i % 100 == 50;
                if (steered)
                    turns.AwaitMove();
                // ApplyZoom replaces the pointer it is given, so a copy is passed and `picture`
                // can be used again in the next round.
                auto surface = picture;
                EXPECT_TRUE(m_zoom.ApplyZoom(surface, 32, 32));
                if (steered)
                    EXPECT_EQ(1, Notified()) << "picture " << i;
                else
                    m_zoom.NotifyObservers();
                // Comes after the observers were told; a turn begun earlier could count a move
                // that this step has already reported.
                turns.Told();
            }
            rendering = false;
            // Releases callers waiting in NextTurn, without which the joins below would hang.
            turns.End();
        });
    std::vector<std::thread> callers;
    for (int t = 0; t < 2; ++t)
        callers.emplace_back(
            [&, t]
            {
                int turn = -1;
                for (int i = 0; turns.NextTurn(turn); ++i)
                {
                    // Runs through the directions 0 to 10, each of which raises a change, with the
                    // two callers one direction apart.
                    m_zoom.Move((i + t) % 11);
                    turns.Moved(turn);
                    if (i % 7 == 0)
                        m_zoom.SetState(m_zoom.GetState());
                    m_zoom.GetZoomFactor();
                }
            });
    std::thread registrar(
        [&]
        {
            for (int i = 0; rendering; ++i)
            {
                // Adds one observer and removes the one two places on, so the set keeps changing
                // while the renderer copies it.
                m_zoom.AddObserver(&passing[i % passing.size()]);
                m_zoom.RemoveObserver(&passing[(i + 2) % passing.size()]);
            }
        });
    renderer.join();
    for (auto& caller : callers)
        caller.join();
    registrar.join();

    // Each of the ten steered pictures told the observer once; how many other steps did depends on
    // the scheduling.
    EXPECT_LE(10, m_observer.told);
    // Clears what the threads left behind, so that the three changes below must be told as one and
    // the next call finds none.
    m_zoom.NotifyObservers();
    m_zoom.Move(2);
    m_zoom.Move(4);
    m_zoom.CenterOn(0.5, 0.5);
    EXPECT_EQ(1, Notified());
    EXPECT_EQ(0, Notified());
}
} // namespace
} // namespace NmToolkit
