// The score page after a hand-in: the score once it is summed (GetScore.ashx
// answers "ERR" until then; a deferred scoring takes a while), or only the
// hand-in when the exam does not show scores (showscore 0). Questions whose
// last answers the paper page could not store are named: not scored where
// the room holds no answer of them (unsaved), else scored by the answer it
// holds (unsavedkept).
function zvLoadScore() {
    var unsaved = decodeURIComponent(zvQuery("unsaved"));
    var kept = decodeURIComponent(zvQuery("unsavedkept"));
    zvShow("unsavedmsg", (unsaved ? "第" + unsaved + "题的答案未能保存，未计入成绩。" : "") +
                         (kept ? "第" + kept + "题最后一次作答未能保存，按已保存的答案计分。" : ""));
    if (zvQuery("showscore") === "0") {
        document.getElementById("scoreline").style.display = "none";
        return;
    }
    zvGet("GetScore.ashx", "", function (reply) {
        if (reply.indexOf("+OKSCORE") === 0) {
            zvShow("score", reply.substring(8));
            zvShow("scoremsg", "");
            return;
        }
        zvShow("score", "正在统计……");
        if (reply !== "ERR")
            zvShow("scoremsg", zvMessage(reply));
        window.setTimeout(zvLoadScore, 3000);
    });
}
function zvViewPaper() {
    window.location.href = "/student/viewpaper.html?" + zvAccount();
}
window.onload = zvLoadScore;
