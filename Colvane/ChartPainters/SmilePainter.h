#pragma once
// Draws a volatility editor's smile on a chart control and keeps it drawn:
// the market's implied volatilities of the rows' quotes as points (calls
// and puts, bid and ask) and the editor's two smiles as lines, by strike.
// Drawn again once per turn of the loop after any input of the picture
// changed (the rows, the futures price, a smile parameter, a refresh).
//
// The editor's form asks for it through its chart element:
//   chartElement.ShowVolatilitySmile(editor)
//
// UI thread only.
#include <functional>
#include <memory>

#include "ClientBizObjLib/Calculators/VolatilityEditor.h"
#include "CoreObjLib/ConnectionGuard.h"

namespace Platform::Chart {
class Chart;
}

namespace Visual {

class SmilePainter {
public:
    using Post = std::function<void(std::function<void()>)>;
    // The strikes at which each smile line is drawn.
    static constexpr int kCurvePoints = 60;

    // editor: a VolatilityEditor or a VolatilityEditorEx.
    SmilePainter(Core::IBizObjPtr editor, std::shared_ptr<Platform::Chart::Chart> control, Post post);
    ~SmilePainter();
    SmilePainter(const SmilePainter&) = delete;
    SmilePainter& operator=(const SmilePainter&) = delete;

    // Whether the object is an editor this painter draws.
    static bool Draws(const Core::IBizObjPtr& obj);
    void Draw();

private:
    void Schedule();

    Core::IBizObjPtr editor_;
    std::function<Calculators::SmilePicture()> picture_;
    std::shared_ptr<Platform::Chart::Chart> control_;
    Post post_;
    Core::ConnectionGuard guard_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool posted_ = false;
};

}  // namespace Visual
