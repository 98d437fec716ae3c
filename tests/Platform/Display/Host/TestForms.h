#pragma once
// Forms of the display's test host and tests: a trading window with a quote
// table, a button whose script handler changes the page, an input whose
// value the script echoes, and a modal order dialog.
#include <string>

namespace DisplayTest {

inline std::string MainForm(int rows = 8)
{
    static const char* kNames[] = {"ESZ6", "NQZ6", "CLF7", "GCG7", "ZNH7", "6EZ6", "FDAX", "FESX", "ZBH7", "SIH7"};
    std::string html = R"(<html><head><title>Colvane</title><style>
#quotes td:first-child { font-weight: 600; }
</style></head><body>
<div class="toolbar"><button id="buy" class="buy">Buy</button><button id="sell" class="sell">Sell</button>
<button id="open">Order ticket&#8230;</button><span id="result" class="muted">Ready</span></div>
<div class="row" style="margin-top:8px"><label for="qty">Quantity</label><input id="qty" type="text" value="1">
<label for="side">Side</label><select id="side"><option value="B">Buy</option><option value="S">Sell</option></select>
<span id="echo"></span></div>
<table id="quotes"><tr><th>Instrument</th><th class="num">Bid</th><th class="num">Ask</th><th class="num">Last</th><th class="num">Volume</th></tr>)";
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        html += "<tr><td>" + std::string(kNames[i % 10]) + "</td><td class=\"num bid\" id=\"bid" + n + "\">" +
            std::to_string(4500 + i) + ".25</td><td class=\"num ask\">" + std::to_string(4500 + i) +
            ".50</td><td class=\"num\">" + std::to_string(4500 + i) + ".25</td><td class=\"num\">" +
            std::to_string(1200 * (i + 1)) + "</td></tr>";
    }
    html += R"(</table>
<script>
var fills = 0;
$('#buy').addEventListener('click', function () {
    fills++;
    $('#result').text = 'Bought ' + $('#qty').value + ' (' + fills + ')';
    $('#bid0').text = '4600.00';
});
$('#sell').addEventListener('click', function () { $('#result').text = 'Sold ' + $('#qty').value; });
$('#qty').addEventListener('input', function () { $('#echo').text = 'qty=' + $('#qty').value; });
$('#side').addEventListener('change', function () { $('#echo').text = 'side=' + $('#side').value; });
$('#open').addEventListener('click', function () { view.openDialog(); });
</script></body></html>)";
    return html;
}

inline std::string DialogForm()
{
    return R"(<html><body>
<h2>New order</h2>
<div class="form-grid"><label>Instrument</label><span>ESZ6</span>
<label for="price">Limit price</label><input id="price" type="text" value="4500.25"></div>
<div class="buttons"><button id="ok" class="default">OK</button><button id="cancel">Cancel</button></div>
<script>
$('#ok').addEventListener('click', function () { view.done(1); });
$('#cancel').addEventListener('click', function () { view.done(2); });
</script></body></html>)";
}

inline std::string SplashForm()
{
    return R"(<html><body style="padding:24px">
<h1>Colvane</h1><p class="muted">Futures and options trading</p>
<p id="step">Loading instruments&#8230;</p><progress id="progress" max="100" value="10"></progress>
</body></html>)";
}

// A form of rows x cols cells, ids "c<row>_<col>".
inline std::string GridForm(int rows, int cols)
{
    // Laid out as a quote grid is: fixed column widths, so that a changed
    // price never makes the browser size the columns again.
    std::string html = "<html><body style=\"padding:0\"><table id=\"grid\" style=\"table-layout:fixed;width:" +
        std::to_string(cols * 88) +
        "px\">"
        "<colgroup>";
    for (int c = 0; c < cols; ++c)
        html += "<col style=\"width:88px\">";
    html += "</colgroup>";
    for (int r = 0; r < rows; ++r) {
        html += "<tr>";
        for (int c = 0; c < cols; ++c)
            html += "<td class=\"num\" id=\"c" + std::to_string(r) + "_" + std::to_string(c) + "\">0.00</td>";
        html += "</tr>";
    }
    html += R"(</table><script>
var hits = 0;
$('#grid').addEventListener('click', function (e) { hits++; e.target.text = 'hit ' + hits; });
</script></body></html>)";
    return html;
}

// Two lists in panes of three rows' height, each seen through a row window:
// a short one of 8 rows ("#short") and a long one of `longRows` ("#long").
// Every row has a status cell, ids "s<i>" and "l<i>". The buttons ask the
// host to give every status a new text ("Running <n>", #rename, with the
// class "run<n>" beside "status") and to hide, show or grow both panes.
// wrapped: the long list's first row names its strategy at length, in lines
// that wrap (a row several times as tall as the others). margin: the rows
// beyond its pane the page is to hold of the long list (none: the page's own).
inline std::string ListForm(int longRows = 300, bool wrapped = false, int margin = 0)
{
    std::string html = R"(<html><head><title>Strategies</title><style>
.pane { height: 90px; overflow: auto; margin-bottom: 8px; width: 420px; }
.pane td { height: 18px; }
.wrap { width: 70px; white-space: normal; }
</style></head><body>
<div class="toolbar"><button id="rename">Start all</button><button id="hide">Hide</button>
<button id="show">Show</button><button id="grow">Grow</button></div>
<div class="pane" id="shortpane"><table id="short" rowwindow="1"><tr><th>Strategy</th><th>Status</th></tr>)";
    for (int i = 0; i < 8; ++i)
        html += "<tr><td>Hedger " + std::to_string(i) + "</td><td class=\"status\" id=\"s" + std::to_string(i) +
            "\">Stopped</td></tr>";
    html += R"(</table></div>
<div class="pane" id="longpane"><table id="long" rowwindow="1")";
    if (margin > 0)
        html += " rowmargin=\"" + std::to_string(margin) + "\"";
    html += R"(><tr><th>Strategy</th><th>Status</th></tr>)";
    for (int i = 0; i < longRows; ++i) {
        const std::string name = wrapped && i == 0
            ? "<div class=\"wrap\">Spread 0 of the front months against the back months, rolled</div>"
            : "Spread " + std::to_string(i);
        html += "<tr><td>" + name + "</td><td class=\"status\" id=\"l" + std::to_string(i) + "\">Stopped</td></tr>";
    }
    html += R"(</table></div>
<script>
$('#rename').addEventListener('click', function () { view.rename(); });
$('#hide').addEventListener('click', function () { view.panes('none'); });
$('#show').addEventListener('click', function () { view.panes(''); });
$('#grow').addEventListener('click', function () { view.panes('grow'); });
</script></body></html>)";
    return html;
}

}  // namespace DisplayTest
