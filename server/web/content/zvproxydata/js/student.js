// The start page: "开始考试" asks the server for the candidate's paper (it
// binds the candidate to this machine and starts the exam), then opens the
// paper page. A chosen module goes with the request.
function zvChosenModules() {
    var chosen = [];
    var inputs = document.getElementsByTagName("input");
    for (var i = 0; i < inputs.length; ++i) {
        var input = inputs[i];
        if ((input.name === "model" || input.name === "model2") && input.checked)
            chosen.push(input.value);
    }
    return chosen.join(",");
}
function zvStartExam() {
    var modules = zvChosenModules();
    var button = document.getElementById("startbutton");
    if (button)
        button.disabled = true;
    zvShow("startmsg", "正在准备试卷……");
    zvGet("createpaper.ashx", modules ? "electiveid=" + encodeURIComponent(modules) : "", function (reply) {
        if (reply === "+OK") {
            window.location.href = "/student/paper.html?" + zvAccount();
            return;
        }
        if (button)
            button.disabled = false;
        zvShow("startmsg", zvMessage(reply));
    });
}
