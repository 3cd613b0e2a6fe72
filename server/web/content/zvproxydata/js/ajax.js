// One request to the room server (a form POST when body is given, else a
// GET); done(text) gets the reply body.
function zvPost(path, body, done) {
    var request = new XMLHttpRequest();
    request.open(body === null ? "GET" : "POST", path, true);
    if (body !== null)
        request.setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
    request.onreadystatechange = function () {
        if (request.readyState === 4)
            done(request.status === 200 ? request.responseText : "ERR网络异常，请稍后重试");
    };
    request.send(body);
}
function zvShow(id, text) {
    var node = document.getElementById(id);
    if (node)
        node.textContent = text;
}
// A parameter of the page's address, as it stands there (still encoded).
function zvQuery(name) {
    var pairs = window.location.search.replace(/^\?/, "").split("&");
    for (var i = 0; i < pairs.length; ++i) {
        var at = pairs[i].indexOf("=");
        if (at > 0 && pairs[i].substring(0, at) === name)
            return pairs[i].substring(at + 1);
    }
    return "";
}
// The account every student request carries: "usercode=...&userpasswd=...".
function zvAccount() {
    return "usercode=" + zvQuery("usercode") + "&userpasswd=" + zvQuery("userpasswd");
}
// A GET of a student endpoint with the account; the time keeps a cache away.
function zvGet(endpoint, query, done) {
    zvPost("/student/" + endpoint + "?" + zvAccount() + (query ? "&" + query : "") + "&_=" + new Date().getTime(),
           null, done);
}
// A result JSON reply ({"result":..., "data":{"msg":...}}), or null.
function zvResult(reply) {
    try {
        var doc = JSON.parse(reply);
        return doc && doc.data ? doc : null;
    } catch (e) {
        return null;
    }
}
// The reply text without its "ERR" mark.
function zvMessage(reply) {
    return reply.indexOf("ERR") === 0 ? reply.substring(3) : reply;
}
// UTF-8 text to Base64 and back.
function zvToBase64(text) {
    return window.btoa(unescape(encodeURIComponent(text)));
}
function zvFromBase64(text) {
    try {
        return decodeURIComponent(escape(window.atob(text)));
    } catch (e) {
        return "";
    }
}
