#include "Platform/Html/View.h"

#include "Platform/Html/Detail/Node.h"
#include "Platform/Html/Script/MachineImpl.h"
#include "Platform/Html/Selector.h"
#include "Platform/System/ThreadCheck.h"
#include "Platform/Ui/ErrorReport.h"

#include <algorithm>
#include <cctype>

namespace Platform::Html {

using Detail::Node;

namespace {

constexpr const char* kScriptSource = "Html/Script";
constexpr const char* kLoadSource = "Html/Load";

std::string Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

std::vector<std::string> SplitBlanks(std::string_view s)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (std::isspace(static_cast<unsigned char>(s[i])) || s[i] == ','))
            ++i;
        const auto start = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != ',')
            ++i;
        if (i > start)
            out.emplace_back(s.substr(start, i - start));
    }
    return out;
}

// The names of a "behavior" declaration in a declaration block.
std::vector<std::string> BehaviorDecl(std::string_view block)
{
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < block.size()) {
        auto semi = block.find(';', i);
        if (semi == std::string_view::npos)
            semi = block.size();
        auto decl = block.substr(i, semi - i);
        auto colon = decl.find(':');
        if (colon != std::string_view::npos && Detail::EqualsNoCase(Trim(decl.substr(0, colon)), "behavior")) {
            for (auto& n : SplitBlanks(decl.substr(colon + 1)))
                names.push_back(n);
        }
        i = semi + 1;
    }
    return names;
}

int LeadingInt(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    int v = 0;
    bool any = false;
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        v = v * 10 + (c - '0');
        any = true;
        if (v > 100000)
            break;
    }
    return any ? v : 0;
}

bool IsControl(const Node* n)
{
    return n->tag == "input" || n->tag == "select" || n->tag == "textarea" || n->tag == "button";
}

bool HasOwnText(const Node* n)
{
    for (const Node* c : n->nodes)
        if (c->kind == Node::Kind::Text && !Trim(c->text).empty())
            return true;
    return false;
}

struct Estimate {
    int width = 0;
    int lines = 0;
};

void EstimateNode(const Node* n, Estimate& est)
{
    if (!n->IsElement() || n->tag == "script" || n->tag == "style" || n->tag == "head")
        return;
    if (n->tag == "tr") {
        int w = 0;
        for (const Node* cell : n->elems) {
            std::string t;
            Detail::AppendText(cell, t);
            w += int(Trim(t).size()) * 7 + 12;
        }
        est.width = std::max(est.width, w);
        ++est.lines;
        return;
    }
    int lineWidth = 0;
    bool line = false;
    for (const Node* c : n->nodes) {
        if (c->kind == Node::Kind::Text) {
            lineWidth += int(Trim(c->text).size()) * 7;
            line |= !Trim(c->text).empty();
        } else if (c->IsElement() && IsControl(c)) {
            lineWidth += 150;
            line = true;
        }
    }
    est.width = std::max(est.width, lineWidth);
    if (line || (IsControl(n) && HasOwnText(n)))
        ++est.lines;
    for (const Node* c : n->elems)
        if (!IsControl(c))
            EstimateNode(c, est);
}

}  // namespace

bool HostHandler::OnAttachBehavior(View& view, const Element& el, const std::string& name)
{
    return view.GetEngine().Behaviors().Attach(el, name);
}

View::View(Engine& engine, std::uint64_t window) : engine_((COLVANE_DCHECK_UI_THREAD(), engine)), window_(window)
{
    engine_.AddView(this);
    doc_.SetLoop(&engine.Loop());
    doc_.SetObserver(this);
}

View::~View()
{
    COLVANE_DCHECK_UI_THREAD();
    Unload();
    doc_.SetObserver(nullptr);
    engine_.RemoveView(this);
}

View* View::FromDocument(const Document& doc)
{
    return dynamic_cast<View*>(doc.Observer());
}

void View::SetViewMethods(std::vector<std::string> names)
{
    COLVANE_DCHECK_UI_THREAD();
    viewMethods_ = std::move(names);
    if (scriptContext_)
        engine_.GetMachine().GetImpl().DefineViewMethods(*this);
}

bool View::LoadFile(std::string_view pathOrUrl)
{
    COLVANE_DCHECK_UI_THREAD();
    const auto path = engine_.Resolve(pathOrUrl);
    const std::string url = path.string();
    std::optional<std::string> data;
    if (host_)
        data = host_->OnLoadData(*this, url);
    if (!data)
        data = Engine::ReadFile(path);
    if (!data) {
        Ui::ReportError(kLoadSource, "cannot read form '" + url + "'");
        return false;
    }
    if (host_)
        host_->OnDataLoaded(*this, url);
    return Load(*data, url);
}

bool View::LoadHtml(std::string_view html, std::string_view baseUrl)
{
    COLVANE_DCHECK_UI_THREAD();
    std::string url = baseUrl.empty() ? std::string() : engine_.Resolve(baseUrl).string();
    return Load(html, std::move(url));
}

bool View::Load(std::string_view html, std::string url)
{
    Unload();
    url_ = std::move(url);
    measuredWidth_ = measuredHeight_ = 0;
    // Parse with the observer off: the style rules must be known before
    // behaviours are looked up.
    doc_.SetObserver(nullptr);
    doc_.LoadHtml(html);
    doc_.SetObserver(this);
    loaded_ = true;
    CollectStyleRules();
    auto& machine = engine_.GetMachine().GetImpl();
    try {
        machine.CreateDocContext(*this);
        scriptContext_ = true;
    } catch (const std::exception& e) {
        Ui::ReportError(kScriptSource, e.what());
    }
    SubtreeConnected(doc_.Root());
    RunScripts();
    doc_.Root().SendEvent(Behavior::DocumentComplete);
    return true;
}

void View::Unload()
{
    COLVANE_DCHECK_UI_THREAD();
    if (!loaded_ && !scriptContext_)
        return;
    // The field being typed into is left first: what it holds is committed
    // while the form's objects are still there.
    if (scriptContext_)
        doc_.SetFocus({});
    doc_.Clear();  // detaches behaviours and script wrappers of the old tree
    attached_.clear();
    rules_.clear();
    if (scriptContext_) {
        engine_.GetMachine().GetImpl().DestroyDocContext(*this);
        scriptContext_ = false;
    }
    loaded_ = false;
    url_.clear();
}

void View::CollectStyleRules()
{
    rules_.clear();
    std::string css;
    for (auto& st : doc_.SelectAll("style"))
        css += st.Text() + "\n";
    for (auto& link : doc_.SelectAll("link[rel=stylesheet]")) {
        const auto href = link.Attribute("href");
        if (href.empty())
            continue;
        const auto path = engine_.Resolve(href, url_);
        std::optional<std::string> data;
        if (host_)
            data = host_->OnLoadData(*this, path.string());
        if (!data)
            data = Engine::ReadFile(path);
        if (data)
            css += *data + "\n";
        else
            Ui::ReportError(kLoadSource, "cannot read style sheet '" + path.string() + "'");
    }
    // Comments out, then "selector { declarations }" rules.
    std::string text;
    for (std::size_t i = 0; i < css.size();) {
        if (css.compare(i, 2, "/*") == 0) {
            auto end = css.find("*/", i + 2);
            i = end == std::string::npos ? css.size() : end + 2;
        } else {
            text += css[i++];
        }
    }
    std::size_t i = 0;
    while (i < text.size()) {
        auto open = text.find('{', i);
        if (open == std::string::npos)
            break;
        auto close = text.find('}', open);
        if (close == std::string::npos)
            break;
        const std::string selector = Trim(std::string_view(text).substr(i, open - i));
        auto names = BehaviorDecl(std::string_view(text).substr(open + 1, close - open - 1));
        i = close + 1;
        if (names.empty() || selector.empty() || selector[0] == '@')
            continue;
        try {
            rules_.push_back({Selector::Compile(selector), std::move(names)});
        } catch (const SelectorError& e) {
            Ui::ReportError(kLoadSource, std::string("behavior rule ignored: ") + e.what());
        }
    }
}

std::vector<std::string> View::BehaviorNames(const Element& el) const
{
    std::vector<std::string> names;
    auto add = [&names](std::vector<std::string> more) {
        for (auto& n : more)
            if (std::find(names.begin(), names.end(), n) == names.end())
                names.push_back(std::move(n));
    };
    if (auto a = el.GetAttribute("behavior"))
        add(SplitBlanks(*a));
    if (auto s = el.GetAttribute("style"))
        add(BehaviorDecl(*s));
    for (const auto& r : rules_)
        if (r.selector->Matches(el.Raw()))
            add(r.names);
    return names;
}

void View::AttachBehaviors(Node* node)
{
    Element el(node);
    auto names = BehaviorNames(el);
    if (!names.empty()) {
        auto& rec = attached_[node];
        for (const auto& name : names) {
            if (std::find(rec.names.begin(), rec.names.end(), name) != rec.names.end())
                continue;
            const auto before = node->handlers;
            bool ok = false;
            try {
                ok = host_ ? host_->OnAttachBehavior(*this, el, name) : engine_.Behaviors().Attach(el, name);
            } catch (...) {
                Ui::ReportCurrentException("Html/Behavior");
            }
            if (!ok)
                continue;
            rec.names.push_back(name);
            for (auto& h : node->handlers)
                if (std::find(before.begin(), before.end(), h) == before.end())
                    rec.handlers.push_back(h);
        }
        if (rec.names.empty())
            attached_.erase(node);
        else if (node->hasWrapper && scriptContext_)
            engine_.GetMachine().GetImpl().InstallBehaviorMethods(node);
    }
    // Children may be detached by a behaviour meanwhile: walk a copy.
    std::vector<Element> kids;
    for (Node* c : node->elems)
        kids.emplace_back(c);
    for (auto& k : kids)
        if (k.GetDocument() == &doc_)
            AttachBehaviors(k.Raw());
}

void View::SubtreeConnected(const Element& top)
{
    if (!loaded_)
        return;
    AttachBehaviors(top.Raw());
}

void View::SubtreeDisconnecting(const Element& top)
{
    if (!attached_.empty()) {
        std::vector<Node*> nodes;
        struct Walk {
            static void Collect(Node* n, std::vector<Node*>& out)
            {
                out.push_back(n);
                for (Node* c : n->elems)
                    Collect(c, out);
            }
        };
        Walk::Collect(top.Raw(), nodes);
        for (Node* n : nodes) {
            auto it = attached_.find(n);
            if (it == attached_.end())
                continue;
            auto handlers = std::move(it->second.handlers);
            attached_.erase(it);
            Element el(n);
            for (auto& h : handlers) {
                try {
                    el.DetachHandler(h.get());
                } catch (...) {
                    Ui::ReportCurrentException("Html/Behavior");
                }
            }
        }
    }
    if (scriptContext_)
        engine_.GetMachine().GetImpl().Evict(top.Raw());
}

bool View::DispatchToScript(const Element& self, Event& e)
{
    if (!scriptContext_)
        return false;
    return engine_.GetMachine().GetImpl().DispatchListeners(self, e);
}

void View::RunScripts()
{
    if (!scriptContext_)
        return;
    auto& machine = engine_.GetMachine().GetImpl();
    for (auto& script : doc_.SelectAll("script")) {
        const auto type = Detail::LowerAscii(script.Attribute("type"));
        if (!type.empty() && type.find("javascript") == std::string::npos && type != "module")
            continue;
        std::string code, file;
        if (auto src = script.GetAttribute("src")) {
            const auto path = engine_.Resolve(*src, url_);
            file = path.string();
            std::optional<std::string> data;
            if (host_)
                data = host_->OnLoadData(*this, file);
            if (!data)
                data = Engine::ReadFile(path);
            if (!data) {
                Ui::ReportError(kLoadSource, "cannot read script '" + file + "'");
                continue;
            }
            if (host_)
                host_->OnDataLoaded(*this, file);
            code = std::move(*data);
        } else {
            code = script.Text();
            file = url_.empty() ? std::string("inline") : url_;
        }
        try {
            machine.RunScript(*this, code, file);
        } catch (const Script::ScriptError& e) {
            Ui::ReportError(kScriptSource, e.Where());
        } catch (...) {
            Ui::ReportCurrentException(kScriptSource);
        }
    }
}

int View::MinWidth() const
{
    Element body = doc_.Body();
    if (auto w = body.GetAttribute("width")) {
        const int v = LeadingInt(*w);
        if (v > 0)
            return v;
    }
    if (measuredWidth_ > 0)
        return measuredWidth_;
    Estimate est;
    EstimateNode(body.Raw(), est);
    return std::clamp(est.width + 16, 100, 1920);
}

int View::MinHeight(int width) const
{
    Element body = doc_.Body();
    if (auto h = body.GetAttribute("height")) {
        const int v = LeadingInt(*h);
        if (v > 0)
            return v;
    }
    if (measuredHeight_ > 0)
        return measuredHeight_;
    Estimate est;
    EstimateNode(body.Raw(), est);
    return std::max(40, est.lines * 20 + 16);
}

std::optional<Value> View::CallFunction(std::string_view name, const std::vector<Value>& args)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!scriptContext_)
        return std::nullopt;
    return engine_.GetMachine().GetImpl().CallGlobal(*this, name, args);
}

Value View::Eval(std::string_view code, std::string_view fileName)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!scriptContext_)
        throw Script::ScriptError("no document is loaded");
    return engine_.GetMachine().GetImpl().RunScript(*this, code, fileName);
}

Value View::CallViewMethod(const std::string& name, const std::vector<Value>& args)
{
    COLVANE_DCHECK_UI_THREAD();
    EventHandler* h = doc_.WindowHandler();
    Value result;
    if (h && (h->Subscription() & Group::ScriptCall) && h->OnScriptCall(doc_.Root(), name, args, result))
        return result;
    throw Script::ScriptError("view." + name + " is not handled");
}

Value View::HostCallback(int channel, const Value& value)
{
    COLVANE_DCHECK_UI_THREAD();
    if (!host_)
        return {};
    return host_->OnHostCallback(*this, channel, value);
}

}  // namespace Platform::Html
