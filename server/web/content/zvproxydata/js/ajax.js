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
