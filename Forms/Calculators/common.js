// What the calculator forms share: the toolbar's controls, the status line,
// fields that apply on Enter or Tab and undo on Escape (a field being typed
// into keeps what is typed until then), the calculation day, the toolbar's
// switches and fields, the series list, the chosen row's inputs, the strike
// rows' marks and drops. Loaded after Common/bind.js.
var CalcForm = {};

// The toolbar controls the forms share, by name: the same ids, labels,
// access keys and titles wherever a form shows them.
CalcForm.controls = {
  underlying: '<label>Underlying</label><span id="base" title="Drop an instrument with options here">\u2014</span>',
  series: '<label for="series">Series</label>' +
    '<select id="series" accesskey="e" title="Expiry of the options shown (Alt+Shift+E)"></select>',
  strikes: '<label for="strikes">Strikes</label><input id="strikes" type="number" min="0" max="50" accesskey="k" ' +
    'title="Strikes each way, 0 to 50; Enter or Tab applies (Alt+Shift+K)">',
  futures: '<label for="futures">Futures</label><input id="futures" type="text" accesskey="f" ' +
    'title="Underlying price; typing one takes the calculator off line. Enter applies (Alt+Shift+F)">',
  date: '<label for="calcDate">Date</label><input id="calcDate" type="text" placeholder="dd.mm.yyyy" accesskey="d" ' +
    'title="Calculation day (dd.mm.yyyy); another day takes the calculator off line (Alt+Shift+D)">',
  onLine: '<label><input type="checkbox" id="onLine" accesskey="l"> On line</label><span id="mode" role="status"></span>',
  followQuotes: '<label><input type="checkbox" id="byQuote" accesskey="q"> Follow quotes</label>',
  updateIV: '<button id="updateIV" accesskey="i" ' +
    'title="Implied volatility of every row\'s market price (Alt+Shift+I)">Update IV</button>'
};

// The columns of a priced option row, in the strike tables' order.
CalcForm.pricedColumns = [
  { path: "Last", format: "%.10g", flash: true, td: "input", label: "Last" },
  { path: "Volatility", format: "%.2f", td: "input", title: "Volatility, %", label: "Volat." },
  { path: "ImpVolatility", format: "%.2f", td: "input", title: "Implied volatility of Last, %", label: "Imp. vol." },
  { path: "TheorPrice", format: "%.10g", flash: true, title: "Theoretical price", label: "Theor." },
  { path: "RightPrice", format: "%.2f", flash: true, wide: true, title: "Theoretical price in money", label: "Value" },
  { path: "Premium", format: "%.10g", title: "Time value", label: "Premium" },
  { path: "Delta", format: "%.4f", label: "Delta" },
  { path: "Gamma", format: "%.5f", wide: true, label: "Gamma" },
  { path: "Theta", format: "%.4f", wide: true, title: "Per day", label: "Theta" },
  { path: "Vega", format: "%.4f", wide: true, title: "Per volatility point", label: "Vega" },
  { path: "GGamma", format: "%.4f", wide: true, title: "Change of gamma for a rise of one, x1000", label: "GGamma" }
];

// A grid's header cells for the columns: each column's path under prefix,
// its cells of the class side too ("wide" columns give way on a narrow form).
CalcForm.headers = function(columns, prefix, side) {
  return columns.map(function(c) {
    var td = [c.wide ? "wide" : "", c.td || "", side || ""].filter(function(w) { return w; }).join(" ");
    return '<th attrPath="' + (prefix || "") + c.path + '" Format="' + c.format + '"' + (c.flash ? ' Flash="true"' : "") +
      (c.wide ? ' class="wide"' : "") + (td ? ' tdclass="' + td + '"' : "") + (c.title ? ' title="' + c.title + '"' : "") +
      ">" + c.label + "</th>";
  }).join("");
};

// A new element of the tag with the attributes and the markup inside.
CalcForm.element = function(tag, attributes, html) {
  var el = document.createElement(tag);
  for (var name in attributes) el.setAttribute(name, attributes[name]);
  el.innerHTML = html;
  return el;
};

// What every calculator form shows around its table (the element "drop"):
// the toolbar above it, labelled label, with the shared controls named
// (CalcForm.controls) and the form's own markup, in the order given; the
// status line last.
CalcForm.frame = function(label, parts) {
  var html = "";
  for (var i = 0; i < parts.length; i++) html += CalcForm.controls[parts[i]] || parts[i];
  document.body.insert(CalcForm.element("div", { "class": "toolbar", role: "toolbar", "aria-label": label }, html), 0);
  document.body.append(CalcForm.element("div", { "class": "status", id: "status", role: "status" }, ""));
};

// The day typed as dd.mm.yyyy (the year as written: 0050 is not 1950), or null.
CalcForm.parseDay = function(text) {
  var m = /^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})\s*$/.exec(text);
  if (!m || +m[3] < 1400) return null;
  var day = new Date(Date.UTC(2000, 0, 1, 12));
  day.setUTCFullYear(+m[3], +m[2] - 1, +m[1]);
  return day.getUTCDate() == +m[1] && day.getUTCMonth() == +m[2] - 1 ? day : null;
};

// The form of the calculator calc. home: the element Escape returns the
// focus to; changed: what runs after a write the table may show.
CalcForm.create = function(calc, home, changed) {
  var form = { calc: calc, typing: {}, wholes: [] };
  var byId = function(id) { return document.getElementById(id); };
  var status = byId("status");
  var onLine = byId("onLine"), byQuote = byId("byQuote"), mode = byId("mode");
  var calcDate = byId("calcDate");
  form.changed = changed || function() {};
  // What else the form shows of the calculator's state, and the attributes
  // the state follows.
  form.stateParts = [];
  form.statePaths = ["OnLine", "UpdateByQuote", "CalcDate"];

  // A refusal reads as the program's text, without the place it was raised at.
  form.say = function(text, isError) { Bind.status(status, ("" + text).replace(/^\([^)]*:\d+\) /, ""), isError); };
  form.refuse = function(m) { form.say(m, true); };

  // Enter, Tab or leaving the field applies it (Bind.field); Escape undoes.
  form.onEnter = function(el, apply, undo) {
    Bind.field(el, apply, undo, function(on) { form.typing[el.id] = on; }, function() { home.focus(); });
  };
  // A whole number of the calculator within the bounds, or its value put back.
  form.wholeField = function(el, path, low, high, label) {
    form.wholes.push({ el: el, path: path });
    form.statePaths.push(path);
    form.onEnter(el, function() {
      var text = ("" + el.value).trim();
      if (!/^-?\d{1,7}$/.test(text) || +text < low || +text > high) {
        form.say(label + " must be a whole number from " + low + " to " + high, true);
        Bind.fill(calc, path, el);
      } else if (!Bind.write(calc, path, +text, form.refuse)) {
        Bind.fill(calc, path, el);
      } else {
        form.changed();
      }
    }, function() { Bind.fill(calc, path, el); });
  };

  // The mode, the switches and every toolbar field not being typed into.
  form.showState = function() {
    var on = !!calc.GetAttrValue("OnLine");
    onLine.checked = on;
    mode.text = on ? "On line: market data" : "Off line: your inputs";
    mode.setAttribute("class", on ? "online" : "offline");
    byQuote.checked = !!calc.GetAttrValue("UpdateByQuote");
    if (!form.typing.calcDate) calcDate.value = calc.GetAttrValue("CalcDate", "%d.%m.%Y") || "";
    for (var i = 0; i < form.wholes.length; i++)
      if (!form.typing[form.wholes[i].el.id]) Bind.fill(calc, form.wholes[i].path, form.wholes[i].el);
    for (var j = 0; j < form.stateParts.length; j++) form.stateParts[j]();
  };

  // The state shown now and whenever it changes.
  form.start = function() {
    Bind.follow(calc, form.statePaths, mode, form.showState);
    form.showState();
  };

  onLine.addEventListener("change", function() {
    Bind.write(calc, "OnLine", onLine.checked, form.refuse);
    form.showState();
    return true;
  });
  byQuote.addEventListener("change", function() {
    Bind.write(calc, "UpdateByQuote", byQuote.checked, form.refuse);
    return true;
  });
  byId("drop").addEventListener("drop", function(e) {
    try { view.Drop(calc, e.data); } catch (err) { form.say(err.message, true); }
    return true;
  });
  return form;
};

// The toolbar of a strike-table calculator: the day, the futures price, the
// series and Update IV, where the form has them; the underlying, its series
// and the count of the rows (count(), followed at rowPaths) in the status
// line, then rowsChanged().
CalcForm.strikeTable = function(form, rowPaths, count, rowsChanged) {
  var calc = form.calc;
  var byId = function(id) { return document.getElementById(id); };
  var calcDate = byId("calcDate"), futures = byId("futures"), seriesSelect = byId("series");
  var futuresText = function() { return Bind.textOf(calc.GetAttrValue("FuturesLast")); };
  form.stateParts.push(function() { if (!form.typing.futures) futures.value = futuresText(); });
  form.statePaths.push("FuturesLast");
  form.onEnter(futures, function() {
    var text = ("" + futures.value).trim();
    var v = Number(text.replace(",", "."));
    if (text === "" || !isFinite(v)) { form.say("Futures must be a number", true); futures.value = futuresText(); return; }
    if (Bind.write(calc, "FuturesLast", v, form.refuse)) form.changed();
    futures.value = futuresText();
  }, function() { futures.value = futuresText(); });
  form.onEnter(calcDate, function() {
    var day = CalcForm.parseDay(calcDate.value);
    if (!day) { form.say("Wrong date '" + calcDate.value + "': write it as dd.mm.yyyy", true); return; }
    if (calcDate.value.trim() == calc.GetAttrValue("CalcDate", "%d.%m.%Y")) return;
    try { calc.SetAttrValue("CalcDate", day); form.changed(); } catch (err) { form.say(err.message, true); }
  }, function() { calcDate.value = calc.GetAttrValue("CalcDate", "%d.%m.%Y") || ""; });
  seriesSelect.addEventListener("change", function() {
    var list = Bind.seriesOf(calc, "BaseSymbol");
    var i = parseInt("" + seriesSelect.value, 10);
    if (isNaN(i) || i < 0 || i >= list.length) return true;
    try { calc.SetAttrValue("SelectedSeries", list[i]); } catch (err) { form.say(err.message, true); }
    form.changed();
    return true;
  });
  var updateIV = byId("updateIV");
  if (updateIV)
    updateIV.addEventListener("buttonclick", function() {
      try { calc.RunProcess("UpdateIV", self); } catch (err) { form.say(err.message, true); }
      return true;
    });
  // The underlying and series shown, and the status line's count of rows.
  form.changed = function() {
    var shown = Bind.showSeries(calc, "BaseSymbol", seriesSelect, byId("base"));
    if (!shown.ticker) form.say("Drop an instrument with options here.", false);
    else form.say(count() + (shown.expiry ? ", expiry " + shown.expiry : ""), false);
  };
  Bind.follow(calc, ["BaseSymbol", "SelectedSeries"].concat(rowPaths), byId("base"), function() {
    form.changed();
    if (rowsChanged) rowsChanged();
  });
  var showState = form.start;
  form.start = function() {
    form.changed();
    showState();
  };
};

// The editor of the chosen row, under the table: it is called label and
// says none while no row is chosen ("chosen" names the row), then come the
// fields' inputs [{ id, path, label, text, key, title, format, whole }]
// (text: the field's own label where it is not label) and any markup
// given between them. objOf(f): the object a field edits (null: none);
// after: what runs after a write. Each field gets its input as f.el.
CalcForm.rowFields = function(form, parts, objOf, after, label, none) {
  var html = '<span id="chosen" class="muted">' + none + "</span>";
  var fields = [];
  parts.forEach(function(f) {
    if (typeof f == "string") { html += f; return; }
    html += '<label for="' + f.id + '">' + (f.text || f.label) + '</label><input id="' + f.id + '" type="text"' +
      (f.key ? ' accesskey="' + f.key + '"' : "") + ' title="' + f.title + '">';
    fields.push(f);
  });
  var drop = document.getElementById("drop");
  drop.parent.insert(CalcForm.element("div", { "class": "editor", role: "group", "aria-label": label }, html),
                     drop.index + 1);
  fields.forEach(function(f) { f.el = document.getElementById(f.id); });
  var text = function(f) {
    var obj = objOf(f);
    if (!obj) return "";
    return f.format ? obj.GetAttr(f.path).GetStringValue(f.format) : Bind.textOf(obj.GetAttrValue(f.path));
  };
  var editor = {
    text: text,
    // Every field from the chosen row, none being typed into.
    fill: function() {
      for (var i = 0; i < fields.length; i++) {
        form.typing[fields[i].el.id] = false;
        fields[i].el.value = text(fields[i]);
        fields[i].el.disabled = !objOf(fields[i]);
      }
    },
    // The fields not being typed into.
    refresh: function() {
      for (var i = 0; i < fields.length; i++)
        if (!form.typing[fields[i].el.id]) fields[i].el.value = text(fields[i]);
    }
  };
  fields.forEach(function(f) {
    form.onEnter(f.el, function() {
      var obj = objOf(f);
      if (!obj) return;
      var typed = ("" + f.el.value).trim();
      if (typed == text(f)) return;
      // Refused here with the field's label: the program would name its type.
      if (f.whole && !(/^[-+]?\d{1,7}$/.test(typed) && Math.abs(parseInt(typed, 10)) <= 1000000)) {
        form.say(f.label + " must be a whole number from -1000000 to 1000000", true); f.el.value = text(f); return;
      }
      var v = f.whole ? parseInt(typed, 10) : Number(typed.replace(",", "."));
      if (typed === "" || !isFinite(v)) { form.say(f.label + " must be a number", true); f.el.value = text(f); return; }
      if (Bind.write(obj, f.path, v, form.refuse)) after();
      f.el.value = text(f);
    }, function() { f.el.value = text(f); });
  });
  return editor;
};

// Marks the strike rows next to the underlying's price ("near") as the
// grid inserts them; more(obj) adds classes of the form's own.
CalcForm.markNear = function(grid, more) {
  grid.handleOnInsertRow = function(tr) {
    var obj = grid.GetRowObject(tr);
    if (!obj) return;
    Bind.follow(obj, "StrikeNearFutures", tr, function() {
      var classes = obj.GetAttrValue("StrikeNearFutures") ? ["near"] : [];
      if (more) classes = classes.concat(more(obj));
      if (classes.length) tr.setAttribute("class", classes.join(" "));
      else tr.removeAttribute("class");
    });
  };
};
