#pragma once
// The forms of the script bridge's test host: an order ticket bound to one
// order, and a grid of the live orders of a book.
#include <string>

namespace BridgeTest {

// Fields show the order's attributes and follow its changes; Enter writes a
// typed value to the order, Escape puts the order's value back.
inline std::string TicketForm()
{
    return R"(<html><head><title>Order ticket</title></head><body>
<h2 id="caption">Order</h2>
<div class="form-grid">
<label for="ticker">Instrument</label><input id="ticker" type="text">
<label for="side">Side</label><select id="side"></select>
<label for="price">Limit price</label><input id="price" type="text">
<label for="qty">Quantity</label><input id="qty" type="text">
<label>Active</label><span id="active"></span>
</div>
<p id="status" class="muted">Enter applies a field, Escape restores it.</p>
<script>
var order = view.GetBizObj();
var sides = order.GetAttr('Side').SelectValues;
for (var i = 0; i < sides.length; i++) {
  var o = document.createElement('option');
  o.setAttribute('value', sides[i]);
  o.text = sides[i];
  $('#side').append(o);
}
function show(el, attr, format) { el.value = format ? attr.GetStringValue(format) : attr.GetStringValue(); }
function bind(id, path, format) {
  var el = $('#' + id);
  el.OnAttrChanged = function (attr) { show(el, attr, format); };
  order.SubscribeOnAttr(path, el);
  el.addEventListener('keydown', function (e) {
    if (e.keyCode == 13) {
      try {
        order.SetAttrValue(path, el.value);
        $('#status').text = path + ' set to ' + order.GetAttrValue(path, format || '');
      } catch (err) {
        $('#status').text = 'Not applied: ' + err.message;
      }
      show(el, order.GetAttr(path), format);
      return true;
    }
    if (e.keyCode == 27) {
      show(el, order.GetAttr(path), format);
      $('#status').text = path + ' restored';
      return true;
    }
    return false;
  });
}
bind('ticker', 'Ticker');
bind('price', 'Price', '%.2f');
bind('qty', 'Qty');
var side = $('#side');
side.OnAttrChanged = function (attr) { side.value = attr.value; };
order.SubscribeOnAttr('Side', side);
side.addEventListener('change', function () { order.SetAttrValue('Side', side.value); });
var active = $('#active');
active.OnAttrChanged = function (attr) { active.text = attr.value ? 'Working' : 'Inactive'; };
order.SubscribeOnAttr('Active', active);
var caption = $('#caption');
caption.OnAttrChanged = function (attr) { caption.text = 'Order ' + attr.value; };
order.SubscribeOnAttr('Ticker', caption);
</script></body></html>)";
}

inline std::string GridForm()
{
    return R"(<html><head><title>Orders</title><style>
th[cv-visited]::after { content: " \25B2"; color: #58a6ff; }
th[cv-checked]::after { content: " \25BC"; color: #58a6ff; }
th { cursor: pointer; }
</style></head><body>
<div class="toolbar"><span id="count" class="muted"></span></div>
<table id="orders" behavior="GridBhv" attrPath="Orders" fixedrows="1" tabindex="0" TRClass="order">
<tr><th attrPath="Ticker" sort="asc"></th><th attrPath="Side"></th>
<th attrPath="Price" Format="%.2f" class="num" tdclass="num"></th><th attrPath="Qty" class="num" tdclass="num"></th>
<th attrPath="Volume" class="num" tdclass="num"></th><th attrPath="Placed" Format="%H:%M:%S"></th>
<th attrPath="Active"></th></tr>
</table>
<script>
var book = view.GetBizObj();
var count = $('#count');
count.OnAttrChanged = function (attr) { count.text = attr.size + ' orders'; };
book.SubscribeOnAttr('Orders', count);
count.text = book.GetAttr('Orders').size + ' orders';
</script></body></html>)";
}

}  // namespace BridgeTest
