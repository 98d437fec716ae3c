// What every data form does with its business object's attributes: fill a
// field, write it back, follow a change, show a status line. A form takes it
// before its own script:
//
//   <script src="../Common/bind.js"></script>
//
// Text always goes in as text (never as markup). A refused write calls the
// form's onError with the program's message and answers false.
var Bind = {
  // An attribute's value as a field shows it: nothing for no value, 0 as "0".
  // A number shows at most the 15 significant digits a double holds
  // exactly: an average of fills reads 249.95, not 249.95000000000002.
  textOf: function(value) {
    if (value === null || value === undefined) return "";
    if (typeof value === "number" && isFinite(value)) return "" + Number(value.toPrecision(15));
    return "" + value;
  },

  // The status line under a form; an error is marked as one.
  status: function(el, text, isError) {
    el.text = text;
    el.setAttribute("class", isError ? "status error" : "status");
  },

  // A grid whose rows are dragged out (the form marks them draggable): the
  // row's object travels, read at path ("" or none: the object itself). A
  // row of the selection (the current row and those chosen with Ctrl or
  // Shift) takes every chosen row along, in the grid's order; any other row
  // goes alone.
  dragRows: function(grid, path) {
    grid.addEventListener("dragstart", function(e) {
      var row = e.target;
      while (row && row.tagName != "tr") row = row.parent;
      var obj = row ? grid.GetRowObject(row) : null;
      if (!obj) return true;
      var objs = [obj];
      if (row.matches(":current, :checked")) {
        objs = [];
        var rows = grid.children;
        for (var i = 0; i < rows.length; i++) {
          var o = rows[i].matches(":current, :checked") ? grid.GetRowObject(rows[i]) : null;
          if (o) objs.push(o);
        }
      }
      view.BeginDrag(objs.length > 1 ? objs : obj, path || "");
      return true;
    });
  },

  // Writes the value unless the attribute holds it already.
  write: function(obj, path, value, onError) {
    try {
      if (Bind.textOf(obj.GetAttrValue(path)) != Bind.textOf(value)) obj.SetAttrValue(path, value);
      return true;
    } catch (err) {
      if (onError) onError(err.message);
      return false;
    }
  },

  // A text or numeric field: filled from the attribute.
  fill: function(obj, path, el) {
    el.value = Bind.textOf(obj.GetAttrValue(path));
  },

  // A text field: filled from the attribute, written back by the rule of
  // every field (Bind.field); a refused value gives way to the one the
  // attribute kept.
  input: function(obj, path, el, onError) {
    Bind.fill(obj, path, el);
    Bind.field(el, function() { Bind.write(obj, path, el.value, onError); },
               function() { Bind.fill(obj, path, el); }, null, null, { inDialog: true });
  },

  // What apply answers for a text that is not a value yet ("", "-", "1e",
  // "12."): nothing is applied, and the field keeps the text while it has
  // the keys.
  notYet: { notYet: true },

  // A typed number: the number, Bind.notYet for a text on its way to one
  // ("", "-", ".", "12.", "1e", "1e-"), or null for a text that is none
  // (letters, a second point, a number past a double's range).
  number: function(text) {
    text = Bind.textOf(text);
    if (/^[-+]?(\d+(\.\d+)?|\.\d+)([eE][-+]?\d+)?$/.test(text)) {
      var n = Number(text);
      return isFinite(n) ? n : null;
    }
    return /^[-+]?\d*\.?\d*([eE][-+]?)?$/.test(text) ? Bind.notYet : null;
  },

  // What a script error or a refusal says, for the trader: the reason, not
  // the place in the code it came from ("(File.cpp:12) " or " (form.htm:3)").
  message: function(err) {
    var text = err && err.message !== undefined ? "" + err.message : "" + err;
    return text.replace(/^\([^)]*:\d+\) /, "").replace(/ \([^()]*:\d+\)$/, "");
  },

  // The rule of every field that is applied as a whole rather than per
  // keystroke: what is typed is applied once, on Enter, on Tab and whenever
  // the field is left otherwise (a click elsewhere, its window closing), and
  // then the field shows what the program kept (show); Escape shows it
  // without applying, then calls onEscape. An apply that answers
  // Bind.notYet applied nothing: on Enter the field keeps its text and
  // stays typed into; left, it shows what the program kept. onTyping(true)
  // tells the form the field is being typed into (what it follows must not
  // overwrite it), onTyping(false) that it is not any more. opts.keepTab:
  // Tab stays inside the field (a date's parts), so only leaving it applies;
  // opts.inDialog: Enter applies and then goes on to the dialog's default
  // button, and Escape with nothing typed to its Cancel.
  field: function(el, apply, show, onTyping, onEscape, opts) {
    opts = opts || {};
    var typed = false;
    var typing = function(on) { typed = on; if (onTyping) onTyping(on); };
    var commit = function(leaving) {
      typing(false);
      if (apply() === Bind.notYet && !leaving) { typing(true); return; }
      show();
    };
    el.addEventListener("keydown", function(e) {
      if (e.keyCode == 13) {
        if (typed) commit(false);
        return !opts.inDialog;
      }
      if (e.keyCode == 9) { if (typed && !opts.keepTab) commit(true); return false; }
      if (e.keyCode == 27) {
        var was = typed;
        typing(false);
        show();
        if (onEscape) onEscape(was);
        return !opts.inDialog || was;
      }
      return false;
    });
    // Typed, pasted or dropped: the text is the trader's until applied.
    el.addEventListener("input", function() { if (!typed) typing(true); return false; });
    el.addEventListener("blur", function() {
      if (typed) commit(true);
      return false;
    });
  },

  // A checkbox: checked as the attribute says, written back when changed.
  checkbox: function(obj, path, el, onError) {
    el.checked = !!obj.GetAttrValue(path);
    el.addEventListener("change", function() {
      Bind.write(obj, path, el.checked, onError);
      return true;
    });
  },

  // A select's choices ({value, text} each), then the chosen one; with no
  // choice at all one empty choice says emptyText.
  options: function(select, choices, chosen, emptyText) {
    select.innerHTML = "";
    if (choices.length == 0 && emptyText !== undefined) choices = [{ value: "", text: emptyText }];
    for (var i = 0; i < choices.length; i++) {
      var o = document.createElement("option");
      o.setAttribute("value", choices[i].value);
      o.text = choices[i].text;
      select.append(o);
    }
    select.value = chosen;
  },

  // The option series of the underlying at basePath, as it holds them
  // (none without an underlying or for one without series).
  seriesOf: function(obj, basePath) {
    var base = obj.GetAttr(basePath).value;
    if (!base) return [];
    try { return base.GetAttr("OptionSeries").AssocObjects || []; } catch (err) { return []; }
  },

  // A form's underlying and its series choice: baseEl shows the ticker (or
  // a dash), select lists the series by expiry with the one at
  // SelectedSeries chosen. Returns the ticker ("" without an underlying)
  // and the chosen series' expiry ("" without).
  showSeries: function(obj, basePath, select, baseEl) {
    var base = obj.GetAttr(basePath).value;
    var ticker = base ? "" + base.GetAttrValue("Ticker") : "";
    baseEl.text = ticker || "\u2014";
    var expiry = function(series) { return series.GetAttr("ExpDate").GetStringValue("%d.%m.%Y"); };
    var list = Bind.seriesOf(obj, basePath);
    var chosen = obj.GetAttr("SelectedSeries").value;
    var chosenText = chosen ? expiry(chosen) : "";
    var choices = [], value = "";
    for (var i = 0; i < list.length; i++) {
      var text = expiry(list[i]);
      choices.push({ value: "" + i, text: text });
      if (text == chosenText) value = "" + i;
    }
    Bind.options(select, choices, value, "no series");
    return { ticker: ticker, expiry: chosenText };
  },

  // Calls show(attr) now and whenever one of the attributes changes; el
  // carries the subscription. paths: one path or a list. perTurn: show(attr)
  // is called once after each turn of the program in which the attribute
  // changed (a list that takes a burst of rows), without what changed.
  follow: function(obj, paths, el, show, perTurn) {
    el.OnAttrChanged = show;
    if (typeof paths == "string") paths = [paths];
    for (var i = 0; i < paths.length; i++) {
      if (perTurn) obj.SubscribeOnAttr(paths[i], el, null, true);
      else obj.SubscribeOnAttr(paths[i], el);
    }
  },

  // A grid of quotes (el holds it) marked "stale" while the session says no
  // data has come from the server for a while, unmarked once it flows again.
  // A form shown without a session (a test host) is never marked.
  staleQuotes: function(el) {
    var client;
    try { client = view.CreateBizObj("Client"); } catch (err) { return; }
    Bind.follow(client, "Stale", el, function() {
      var kept = (el.getAttribute("class") || "").split(" ");
      var classes = [];
      for (var i = 0; i < kept.length; i++) if (kept[i] && kept[i] != "stale") classes.push(kept[i]);
      if (client.GetAttrValue("Stale")) classes.push("stale");
      el.setAttribute("class", classes.join(" "));
    });
  },

  // An element whose text is the attribute's (in the format, if given) and
  // follows it; empty shows in place of no text.
  text: function(obj, path, el, format, empty) {
    Bind.follow(obj, path, el, function(attr) {
      var text = format === undefined ? attr.GetStringValue() : attr.GetStringValue(format);
      el.text = text || (empty === undefined ? "" : empty);
    });
  }
};
