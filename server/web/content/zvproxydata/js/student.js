// The exam itself runs in the exam client; a plain browser only sees the notice.
function zvStartExam() {
    if (window.zvplus && window.zvplus.startexam)
        window.zvplus.startexam();
    else
        zvShow("startmsg", "请在考试客户端中开始考试。");
}
