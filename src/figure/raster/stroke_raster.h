#pragma once
// Antialiased straight strokes written straight into a 32-bit raster image: the hot paths of a
// redraw (long curves, grid dashes) without the per-segment cost of the painter's stroker.
//
// Segments come in batches of one colour. Within a batch each pixel is blended once with the
// strongest coverage any segment gave it, so the pieces of one batch that overlap (the square caps
// at the joints of a polyline, crossing dashes) never darken each other: the segments first write
// their coverage into a mask (keeping the maximum), then the touched rows are blended and the mask
// cleared. Coverage is the pixel's area inside the segment's rectangle, taken per axis of the
// rectangle from the exact area of a square cut by a straight edge.
//
// Only painters that draw on an image the way this class can reproduce are accepted (see active());
// everything else (PDF, SVG, rotated views, masks) keeps drawing through QPainter.
#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

class QPainter;

namespace kovra::fig {

class StrokeRaster {
public:
    // Inactive unless `painter` paints with antialiasing, source-over and full opacity on a
    // premultiplied ARGB32 or an RGB32 image, through a transform that only scales (the same in x and
    // y) and translates, with no clip or a rectangular one.
    explicit StrokeRaster(QPainter& painter);
    ~StrokeRaster();
    StrokeRaster(const StrokeRaster&) = delete;
    StrokeRaster& operator=(const StrokeRaster&) = delete;

    bool active() const { return active_; }
    // Whether a stroke `width` logical pixels wide is drawn here: the painter draws strokes of one
    // device pixel or less as hairlines, which this class does not imitate, and fills the solid
    // middle of wide ones faster than this class works out its cover.
    bool handles_width(double width) const {
        const double device = width * scale_;
        return active_ && device > 1.0 && device <= MAX_DEVICE_WIDTH;
    }
    static constexpr double MAX_DEVICE_WIDTH = 4.0;

    // Starts a batch in `color` (ending the one before).
    void begin(const QColor& color);
    // Adds the segment a-b (logical pixels) to the current batch; a square cap extends it by half
    // the width at both ends. Call only when handles_width(width).
    void add_segment(QPointF a, QPointF b, double width, bool square_cap);
    // A piece of a flat-ended polyline: reaches half a device pixel past both ends, so that the
    // pixels at the joints are covered in full (a square cap would cost far more on short pieces).
    void add_joined_segment(QPointF a, QPointF b, double width);
    // The area of the rectangle `r` (logical pixels) with its corners rounded by `radius`, added to
    // the batch (a legend's frame, filled).
    void add_rounded_rect(const QRectF& r, double radius);
    // A disc (logical pixels) added to the batch: the round joint of two pieces of a polyline. Its
    // cover falls off over one device pixel across the rim.
    void add_disc(QPointF centre, double radius);
    // Its outline, a stroke `width` wide centred on the edge. Call only when handles_width(width).
    void add_rounded_outline(const QRectF& r, double radius, double width);
    // Ends the batch, drawing it; later segments blend over it.
    void end();

private:
    // The pixels lo..hi of a row hold the batch's coverage in the mask (none while lo > hi).
    struct RowExtent {
        int lo, hi;
    };
    // A segment in device pixels: ends, half width, and how far the caps reach past the ends.
    struct Segment {
        double ax, ay, bx, by, half, ext;
    };
    // The buffers of the thread's current drawing, reused between drawings.
    struct Scratch;
    static Scratch& thread_scratch();

    void rasterize();
    // Writes the coverage of a segment into the mask, noting the extents written.
    void cover_segment(const Segment& seg);
    void note(int row, int x0, int x1) {
        RowExtent& e = (*extents_)[std::size_t(row - clip_.top())];
        e.lo = std::min(e.lo, x0);
        e.hi = std::max(e.hi, x1);
    }
    void note_rows(int row0, int row1) {
        first_row_ = std::min(first_row_, row0);
        last_row_ = std::max(last_row_, row1);
    }
    // An axis-aligned box x0..x1 by y0..y1. Boxes that share their extent across and follow one
    // another without overlapping (the dashes of a grid line) are covered together as one run.
    void add_box(double x0, double y0, double x1, double y1);
    struct BoxRun;
    struct RunPixels;
    RunPixels run_pixels(const BoxRun& run) const;
    // Covers the runs of the batch; into the image at once when nothing else of the batch went into
    // the mask and no two runs share a pixel (the lines of a grid), else into the mask.
    void cover_runs();
    void cover_run(const BoxRun& run, const RunPixels& px, bool direct);
    // Blends the rows noted with the mask's coverage, clearing it.
    void blend_rows();

    bool active_ = false;
    std::uint8_t* bits_ = nullptr;
    qsizetype stride_ = 0;  // bytes per image line
    QTransform to_device_;
    double scale_ = 1.0;
    QRect clip_;            // device pixels written at most
    std::uint32_t color_ = 0;  // premultiplied
    // Coverage of the batch over clip_ (one byte per pixel, zero outside a batch), the part of each
    // row it was written in, and the rows first_row_..last_row_ that may hold some.
    std::vector<std::uint8_t>* mask_ = nullptr;
    std::vector<RowExtent>* extents_ = nullptr;
    std::vector<std::uint8_t> own_mask_;
    std::vector<RowExtent> own_extents_;
    int first_row_ = INT_MAX, last_row_ = INT_MIN;
    bool borrowed_ = false;
    std::vector<Segment> segments_;  // the batch, drawn when it ends
    struct BoxRun {
        int axis = -1;                // 0 pieces along x, 1 along y
        double lo = 0.0, hi = 0.0;    // the extent across
        int order = 0;                // +1 pieces ascending, -1 descending, 0 not known yet
        std::vector<double> pieces;   // start, end of each piece along the run
    };
    // The pixels a run covers: p0..p1 along it (p1_cover the last it reaches), q0..q1 across.
    struct RunPixels {
        bool along_x = true, empty = true;
        int p0 = 0, p1 = -1, p1_cover = -1, q0 = 0, q1 = -1;
    };
    std::vector<BoxRun> runs_;        // the batch's, the last one open
    std::vector<float> profile_;      // a run's cover along it, per pixel
};

}  // namespace kovra::fig
