// The paper page: loads the candidate's paper (getpaperdata.ashx), shows the
// choice and typing questions and the requirements of the operation
// questions, saves every answer as it is given (update.ashx), counts down
// the remaining time (Getstudenttime.ashx) and hands in (commitpaper.ashx),
// then opens the score page; a save or time request answered "handed in"
// (the teacher's forced hand-in) ends the exam the same way. A save or time
// request answered that the room has ended the exam (结束场次, 强制交卷, the
// time up by the room's count) ends it too: from then on no new answer is
// taken, and the hand-in carries only the answers given before the end
// ("handin=1", with each answer's age, so the room can tell). The room's
// count decides the time-up: at 00:00:00 the page (the client's clock in
// the exam client) asks the room until it says the time is up; an end's
// hand-in that fails is tried again until it lands. After the hand-in the same
// page shows the paper with its answers, read only. In the exam client the
// page also starts and ends the client's exam (zvplus), whose clock follows
// the room's time answers and is the one shown, which calls commit(1)
// itself when the time is up or the room has ended the exam, and opens the
// operation questions, the lab items and the oral-English items in the
// client; the client's objects are used only where present.
var zvPaper = {
    userinfo: {},
    readonly: false,
    ended: false, // the room has ended the exam: no new answer
    waitedAtZero: 0, // ticks at 00:00:00 waiting for the room's word
    remaining: -1,
    ticking: null,
    handingIn: false,
    started: false,
    saving: 0,
    queues: {},
    unsaved: {},
    stored: {}, // by question: the room holds an answer of it (the paper's, or a save it took)
    given: {}, // by question: answers given and not yet stored, oldest first
    late: {}, // by question: an answer given after the end, not kept (the end's text)
    waiting: [],
    numbers: {},
    typingTimers: {},
    typingPending: {} // by question: typed, its save not yet sent
};

var zvTypeNames = { 1: "单选题", 2: "多选题", 3: "判断题", 25: "打字题", 30: "实验题", 31: "口语题",
    4: "WINDOWS操作题", 5: "Word操作题", 6: "Word操作题", 7: "Excel操作题", 8: "Excel操作题", 9: "Powerpoint操作题",
    10: "Powerpoint操作题", 11: "Frontpage操作题", 12: "Dreamweaver操作题", 13: "Access操作题", 14: "Access操作题",
    15: "IE操作题", 16: "Email操作题", 17: "Flash操作题", 18: "Photoshop操作题", 21: "综合应用题", 24: "VB操作题",
    26: "IP操作题", 27: "Flash8操作题", 28: "IP地址设置", 29: "Email设置" };
// The lab item and the oral-English item: answered in the client's lab
// window from the files of their material (getdata.ashx?action=itemfile).
var zvLabType = 30;
var zvOralType = 31;

function zvClient() {
    return window.zvplus ? window.zvplus : null;
}

// ---- what the exam client asks of the page ----------------------------------
function getCurrentUserGuid() { return zvPaper.userinfo.guid || ""; }
function getCurrentUsername() { return "OK+" + (zvPaper.userinfo.usercode || decodeURIComponent(zvQuery("usercode"))); }
function getCurrentUserPwd() { return decodeURIComponent(zvQuery("userpasswd")); }
function getCureentServerPort() { return String(zvPaper.userinfo.port || ""); }
function getassestype() { return zvPaper.userinfo.assess || "0"; }

// The operation question the client works on (zvplus.editOperation).
function zvOperation() { return zvPaper.operation || {}; }
function zvStudentUrl(endpoint, query) {
    return window.location.protocol + "//" + window.location.host + "/student/" + endpoint + "?" + zvAccount() +
           "&" + query + "&questionguid=" + encodeURIComponent(zvOperation().guid || "");
}
function getOperationRUDType() {
    var question = zvOperation();
    return "OK+" + (question.item ? question.item.kind : (question.aamtypename || ""));
}
function getOperationContent() { return "OK+" + (zvOperation().content || ""); }
function getOperationzonehedocname() { return "OK+" + (zvOperation().zongheparm || ""); }
function getOperationCommitdocname() { return "OK+" + (zvOperation().commitdocname || ""); }
function getOperationMaterialDowloadInfo() { return "OK+" + zvStudentUrl("getdata.ashx", "action=aammaterialdoc"); }
function getOperationDocDownloadInfo() {
    var answer = zvOperation().answer || "";
    return "OK+" + (answer && answer !== "0" ? zvStudentUrl("getdata.ashx", "action=histroydoc") : "");
}
function getOperationDocUploadInfo() {
    return "OK+" + zvStudentUrl("update.ashx", "htmlid=100&action=uploaddata" + zvHandInMark());
}
// During the exam the client fetches the rules itself from this address
// (the reply is "OK+" and their Base64 text).
function getOperationDocRUDFile() { return zvStudentUrl("getdata.ashx", "action=aammaterialxml"); }
// ---- lab and oral-English items (zvplus.editLibOperation / editEnglishOperation)
function zvItemUrl(file) {
    return zvStudentUrl("getdata.ashx", "action=itemfile&file=" + file);
}
function zvItem() { return zvOperation().item || null; }
function getOperationXmlUrl() { return zvItem() ? "OK+" + zvItemUrl("knowledge.xml") : "ERR"; }
function getRUDConfig() { return zvItem() ? "OK+" + zvToBase64(zvItem().knowledge) : "ERR"; }
// Lab: the title page in the student panel; oral English: the item page.
function getOperationTitleUrl() {
    var item = zvItem();
    if (!item)
        return "ERR";
    return "OK+" + zvItemUrl(item.kind === "english" ? "index.html" : "title.html");
}
function getOperationSwfUrl() { return zvItem() ? "OK+" + zvItemUrl("index.html") : "ERR"; }
function getOperationhtml() { return zvItem() ? "OK+" + zvToBase64(zvItem().title) : "ERR"; }
// The client's assessment document of a finished item (zvplus.getRUDFileContent,
// Base64), sent at once: a lab item's document is its answer; an oral-English
// item's answer is its result page (the client's word.txt upload), and its
// document goes as the rule values of the answer.
function putOperationDocRUDFile() {
    var item = zvItem();
    var client = zvClient();
    if (!item || !client || !client.getRUDFileContent)
        return "ERR";
    var rules = client.getRUDFileContent();
    var english = item.kind === "english";
    var request = new XMLHttpRequest();
    request.open("POST", "/student/update.ashx?" + zvAccount() + "&htmlid=" + (english ? "101" : "100") +
                 "&action=save&questionguid=" + encodeURIComponent(zvOperation().guid) + zvHandInMark(), false);
    request.setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
    try {
        request.send((english ? "" : "norvelcontent=" + rules) + "&tzvaamrulexml=" + rules);
    } catch (e) {
        return "ERR";
    }
    var doc = request.status === 200 ? zvResult(request.responseText) : null;
    if (doc && doc.result !== true && !zvEndIfHandedIn(doc.data.msg))
        zvEndIfRoomEnded(doc.data.msg);
    return doc && doc.result === true ? "OK+" : "ERR";
}
// Fetches the item's knowledge document and title page, then opens the
// item in the client's lab window.
function zvStartItem(question) {
    var client = zvClient();
    var english = parseInt(question.interactionType, 10) === zvOralType;
    if (!client || zvPaper.operation || !(english ? client.editEnglishOperation : client.editLibOperation))
        return;
    zvPaper.operation = question;
    zvMark(question.guid, "正在打开……", false);
    var item = { kind: english ? "english" : "lab", knowledge: null, title: null, failed: false };
    var open = function () {
        if (item.failed || item.knowledge === null || item.title === null)
            return;
        question.item = item;
        zvMark(question.guid, "正在作答……", false);
        var root = new DOMParser().parseFromString(item.knowledge, "text/xml").documentElement;
        var soundTime = root ? parseInt(root.getAttribute("soundtime"), 10) || 0 : 0;
        var opened = english ? client.editEnglishOperation(question.guid, question.guid, soundTime)
                             : client.editLibOperation(question.guid, question.guid);
        if (!opened) {
            zvPaper.operation = null;
            zvMark(question.guid, zvAnswered(question) ? "已作答" : "", false);
        }
    };
    var fetch = function (file, into) {
        zvGet("getdata.ashx", "action=itemfile&file=" + file + "&questionguid=" + encodeURIComponent(question.guid),
              function (reply) {
                  if (item.failed)
                      return;
                  if (reply.indexOf("ERR") === 0) {
                      item.failed = true;
                      zvPaper.operation = null;
                      zvMark(question.guid, zvMessage(reply), true);
                      return;
                  }
                  item[into] = reply;
                  open();
              });
    };
    fetch("knowledge.xml", "knowledge");
    fetch("title.html", "title");
}
// Whether the server holds an answer of the question: a paper database
// starts the lab and oral-English items with the answer "10".
function zvAnswered(question) {
    var type = parseInt(question.interactionType, 10);
    var answer = question.answer || "";
    if (type === zvLabType || type === zvOralType)
        return answer !== "" && answer !== "0" && answer !== "10";
    return answer !== "" && answer !== "0";
}

// The client ends an operation question, handed in or not: the question
// counts as answered only when the server holds an answer document for it,
// and then a reopening fetches that document as its history.
function operationSuccess() {
    var question = zvPaper.operation;
    zvPaper.operation = null;
    if (!question || !question.guid)
        return;
    zvGet("getdata.ashx", "action=histroydoc&questionguid=" + encodeURIComponent(question.guid), function (reply) {
        if (reply && reply.indexOf("ERR") !== 0) {
            question.answer = "1";
            zvMark(question.guid, "已作答", false);
        } else {
            zvMark(question.guid, zvAnswered(question) ? "已作答" : "", false);
        }
    });
}
function zvStartOperation(question) {
    var client = zvClient();
    if (!client || !client.editOperation || zvPaper.operation)
        return;
    zvPaper.operation = question;
    zvMark(question.guid, "正在作答……", false);
    if (!client.editOperation(question.guid, question.guid)) {
        zvPaper.operation = null;
        zvMark(question.guid, zvAnswered(question) ? "已作答" : "", false);
    }
}

function zvElement(tag, className, text) {
    var node = document.createElement(tag);
    if (className)
        node.className = className;
    if (text !== undefined)
        node.textContent = text;
    return node;
}

function zvTwo(n) {
    return n < 10 ? "0" + n : "" + n;
}

function zvClock(seconds) {
    var h = Math.floor(seconds / 3600);
    var m = Math.floor((seconds - h * 3600) / 60);
    return zvTwo(h) + ":" + zvTwo(m) + ":" + zvTwo(seconds % 60);
}

// ---- time --------------------------------------------------------------------
function zvShowTime() {
    // In the exam client its clock is shown (setClock).
    if (zvPaper.started && zvClient())
        return;
    zvShow("remaining", zvPaper.remaining >= 0 ? zvClock(zvPaper.remaining) : "--:--:--");
}

// The exam client's clock, which follows the room's count: the client calls
// this every second, also while one of its windows waits for the candidate.
function setClock() {
    var client = zvClient();
    if (client && client.getClock)
        zvShow("remaining", client.getClock());
}

function zvTick() {
    if (zvPaper.remaining > 0)
        --zvPaper.remaining;
    zvShowTime();
    // In the exam client the client's clock hands in. At 00:00:00 the
    // room's count decides: the page asks until the room says the time is up.
    if (zvPaper.remaining !== 0 || zvClient() || zvPaper.handingIn) {
        zvPaper.waitedAtZero = 0;
        return;
    }
    if (zvPaper.waitedAtZero++ % 3 === 0)
        zvLoadTime();
}

// The server's answer to a save or time request after a hand-in (the
// teacher's too): the page ends the exam as its own hand-in does, and the
// hand-in request, answered at once, opens the score page.
var zvHandedInText = "你已经交卷";
function zvEndIfHandedIn(message) {
    if (message !== zvHandedInText)
        return false;
    window.setTimeout(function () { commit(1); }, 0);
    return true;
}

// The room's answer to a save or time request once it has ended the exam
// (the teacher's 结束场次 or 强制交卷, or the time up by its count): the page
// takes no new answer, and the exam ends: in the exam client by the
// client's own end, which closes what is open (the time-up asks once to
// save an open operation question) and then hands in; otherwise by the
// hand-in at once.
var zvRoomEndText = "考试已结束";
var zvTimeUpText = "考试时间已到";
function zvIsEnd(message) {
    return message === zvRoomEndText || message === zvTimeUpText;
}
function zvEndIfRoomEnded(message) {
    if (!zvIsEnd(message))
        return false;
    zvEndAnswers();
    var client = zvClient();
    if (client && client.roomend && client.startExam) {
        // A client started again after the end enters the exam to end it.
        if (!zvPaper.started) {
            zvPaper.started = true;
            client.startExam(0);
        }
        if (message === zvTimeUpText && client.roomtime)
            client.roomtime(0);
        else
            client.roomend();
    } else {
        window.setTimeout(function () { commit(1); }, 0);
    }
    return true;
}

// No new answer from now on (the exam client calls this as the room's end
// or the time-up reaches it): the questions take no input; what was given
// before is saved by the hand-in (typing waiting for its save too).
function zvEndAnswers() {
    zvPaper.ended = true;
    for (var guid in zvPaper.typingTimers) {
        if (zvPaper.typingTimers.hasOwnProperty(guid))
            window.clearTimeout(zvPaper.typingTimers[guid]);
    }
    var fields = document.querySelectorAll("#questions input, #questions textarea, #questions button");
    for (var i = 0; i < fields.length; ++i)
        fields[i].disabled = true;
}

// What the hand-in carries is marked: after the room's end only that is taken.
function zvHandInMark() {
    return zvPaper.ended || zvPaper.handingIn ? "&handin=1" : "";
}

function zvLoadTime() {
    zvGet("Getstudenttime.ashx", "", function (reply) {
        if (zvEndIfHandedIn(zvMessage(reply)) || zvEndIfRoomEnded(zvMessage(reply)))
            return;
        if (reply.indexOf("+OK") !== 0) {
            zvShow("timemsg", zvMessage(reply));
            return;
        }
        zvShow("timemsg", "");
        zvResendUnsaved();
        var left = parseInt(reply.substring(3), 10) || 0;
        // The room's floor (10 s) never moves a running clock up.
        if (!zvPaper.started || left > 10 || zvPaper.remaining < 0 || zvPaper.remaining >= left)
            zvPaper.remaining = left;
        zvShowTime();
        var running = zvClient();
        // The client's clock follows the room's count.
        if (zvPaper.started && running && running.roomtime)
            running.roomtime(left);
        if (!zvPaper.started) {
            zvPaper.started = true;
            var client = zvClient();
            if (client && client.startExam)
                client.startExam(zvPaper.remaining);
            zvPaper.ticking = window.setInterval(zvTick, 1000);
            // The server's count wins every 30 seconds.
            window.setInterval(zvLoadTime, 30000);
        }
    });
}

// ---- saving ------------------------------------------------------------------
function zvMark(guid, text, failed) {
    var node = document.getElementById("saved-" + guid);
    if (node) {
        node.textContent = text;
        node.className = failed ? "saved failed" : "saved";
    }
}

// One save of a question at a time, so that the last answer given is the
// one stored: a newer answer waits for the save before it, and only the
// newest waiting one is sent. An answer whose save failed is kept and sent
// again once the room answers (a save or time request) and before a hand-in.
// Each answer is an item {query, body, given, at}: at is when the candidate
// gave it; the answers given and not yet stored are kept by question, so
// that after the end the one given last before it is the one carried.
function zvGive(guid, item) {
    var list = zvPaper.given[guid] || (zvPaper.given[guid] = []);
    if (list.indexOf(item) < 0)
        list.push(item);
    if (list.length > 2000)
        list.splice(0, list.length - 2000);
}

// The room holds item: the answers given up to it are superseded.
function zvStoredUpTo(guid, item) {
    var list = zvPaper.given[guid] || [];
    var later = [];
    for (var i = 0; i < list.length; ++i) {
        if (list[i].at > item.at)
            later.push(list[i]);
    }
    zvPaper.given[guid] = later;
}

// A save refused because the room has ended the exam: its reply says how
// long ago the end was ("ended", ms). The end is taken as that long before
// the reply came, so the time the request and the room took counts for the
// candidate: the answer last given before it is carried by the hand-in (for
// a carried save refused, which the room judged given after the end, one
// given before that one), and the room, which knows the end, refuses what
// came after it. An answer passed over is not kept: it is named.
function zvCarryBeforeEnd(guid, item, doc, message) {
    var ended = doc && doc.data && typeof doc.data.ended === "number" ? doc.data.ended : -1;
    var cutoff = ended >= 0 ? new Date().getTime() - ended : -Infinity;
    var list = zvPaper.given[guid] || [];
    var pick = null;
    for (var i = list.length - 1; i >= 0 && !pick; --i) {
        if (list[i].at < cutoff && (!item.carried || list[i].at < item.at))
            pick = list[i];
    }
    if (item.carried || (list.length && list[list.length - 1] !== pick))
        zvPaper.late[guid] = message;
    zvPaper.given[guid] = pick ? [pick] : [];
    return pick;
}

function zvSaveReply(guid, item, reply) {
    var doc = zvResult(reply);
    var queue = zvPaper.queues[guid];
    var saved = doc && doc.result === true;
    var message = saved ? "" : (doc ? doc.data.msg : zvMessage(reply));
    var carry = null;
    if (saved) {
        zvPaper.stored[guid] = item.given;
        zvStoredUpTo(guid, item);
    } else if (zvIsEnd(message)) {
        carry = zvCarryBeforeEnd(guid, item, doc, message);
        queue.next = null; // given after the refused one: carried only if before the end
    }
    if (queue.next !== null) {
        queue.sending = queue.next;
        queue.next = null;
        zvSend(guid, queue.sending);
        return;
    }
    queue.busy = false;
    --zvPaper.saving;
    if (saved) {
        if (zvPaper.unsaved[guid] && zvPaper.unsaved[guid].at <= item.at)
            delete zvPaper.unsaved[guid];
        zvMark(guid, "已保存", false);
        zvResendUnsaved();
    } else if (zvIsEnd(message)) {
        if (carry) {
            // Given before the end: the hand-in carries it.
            carry.message = message;
            zvPaper.unsaved[guid] = carry;
            zvMark(guid, "正在保存……", false);
            if (zvPaper.handingIn)
                zvSave(guid, carry);
        } else {
            // Given after the room's end: it does not count.
            delete zvPaper.unsaved[guid];
            zvMark(guid, "未保存：" + message, true);
        }
        zvEndIfRoomEnded(message);
    } else {
        item.message = message;
        zvPaper.unsaved[guid] = item;
        zvMark(guid, "保存失败：" + message, true);
        zvEndIfHandedIn(message);
    }
    if (zvPaper.saving === 0) {
        var waiting = zvPaper.waiting;
        zvPaper.waiting = [];
        for (var i = 0; i < waiting.length; ++i)
            waiting[i]();
    }
}

// After the end a save says how long ago its answer was given.
function zvSend(guid, item) {
    item.sentAt = new Date().getTime();
    var mark = zvHandInMark();
    item.carried = mark !== "";
    if (item.carried)
        mark += "&age=" + Math.max(0, item.sentAt - item.at);
    zvPost("/student/update.ashx?" + item.query + mark, item.body,
           function (reply) { zvSaveReply(guid, item, reply); });
}

// item: {query, body, given (the room holds an answer once it is stored),
// at (when it was given)}.
function zvSave(guid, item) {
    zvGive(guid, item);
    var queue = zvPaper.queues[guid];
    if (!queue)
        queue = zvPaper.queues[guid] = { busy: false, next: null, sending: null };
    zvMark(guid, "正在保存……", false);
    if (queue.busy) {
        queue.next = item;
        return;
    }
    queue.busy = true;
    queue.sending = item;
    ++zvPaper.saving;
    zvSend(guid, item);
}

// The failed saves sent again, each unless a newer save of its question runs.
function zvResendUnsaved() {
    for (var guid in zvPaper.unsaved) {
        var queue = zvPaper.queues[guid];
        if (zvPaper.unsaved.hasOwnProperty(guid) && !(queue && queue.busy))
            zvSave(guid, zvPaper.unsaved[guid]);
    }
}

// done() once no save is under way.
function zvAfterSaves(done) {
    if (zvPaper.saving === 0)
        done();
    else
        zvPaper.waiting.push(done);
}

// The questions whose last answers are not stored, by number ("1、3"): all
// of them, those of which the room holds no answer (lost) and those whose
// earlier answer it holds and scores (kept); and the reason of the first.
// An answer given after the end that was not kept counts among them.
function zvUnsaved() {
    var all = [];
    var lost = [];
    var kept = [];
    var reason = "";
    var order = function (a, b) { return a - b; };
    var named = {};
    var name = function (guid, why) {
        if (named[guid])
            return;
        named[guid] = true;
        all.push(zvPaper.numbers[guid]);
        (zvPaper.stored[guid] ? kept : lost).push(zvPaper.numbers[guid]);
        if (!reason)
            reason = why;
    };
    for (var guid in zvPaper.unsaved) {
        if (zvPaper.unsaved.hasOwnProperty(guid))
            name(guid, zvPaper.unsaved[guid].message);
    }
    for (var late in zvPaper.late) {
        if (zvPaper.late.hasOwnProperty(late))
            name(late, zvPaper.late[late]);
    }
    return { numbers: all.sort(order).join("、"), lost: lost.sort(order).join("、"), kept: kept.sort(order).join("、"),
             reason: reason };
}

// The hand-in confirmation on unsaved answers, the reason given once.
function zvUnsavedQuestion(unsaved) {
    var reason = "（" + unsaved.reason + "）";
    var sentences = [];
    if (unsaved.lost)
        sentences.push("第" + unsaved.lost + "题的答案未能保存" + reason + "，交卷后这些答案不计分");
    if (unsaved.kept)
        sentences.push("第" + unsaved.kept + "题最后一次作答未能保存" + (unsaved.lost ? "" : reason) +
                       "，交卷后按已保存的答案计分");
    return sentences.join("；") + "，确定要交卷吗？";
}

function zvSaveChoice(guid, answer) {
    zvSave(guid, { query: zvAccount(), body: "htmlid=102&action=save&questionguid=" + encodeURIComponent(guid) +
                                             "&answer=" + encodeURIComponent(answer),
                   given: answer !== "", at: new Date().getTime() });
}

// The typing answer as it stands now, kept among the answers given (each
// change of the text is one) unless it is the one kept last.
function zvTypingGiven(question) {
    var list = zvPaper.given[question.guid] || [];
    var last = list.length ? list[list.length - 1] : null;
    if (last && last.text === question.input.value)
        return last;
    var item = zvTypingItem(question, question.input.value);
    zvGive(question.guid, item);
    return item;
}

// The typing answer: the text typed (Base64) and the rule document with
// the share of the text typed right, in percent, as each rule's value.
function zvSaveTyping(question) {
    window.clearTimeout(zvPaper.typingTimers[question.guid]);
    delete zvPaper.typingPending[question.guid];
    zvSave(question.guid, zvTypingGiven(question));
}

function zvTypingItem(question, typed) {
    var target = question.target;
    var right = 0;
    for (var i = 0; i < target.length && i < typed.length; ++i) {
        if (typed.charAt(i) === target.charAt(i))
            ++right;
    }
    var percent = target.length ? Math.round(right * 100 / target.length) : 0;
    var values = question.rules.getElementsByTagName("value");
    for (var v = 0; v < values.length; ++v)
        values[v].textContent = "" + percent;
    var rules = zvToBase64(new XMLSerializer().serializeToString(question.rules));
    // Stored, an empty text too is an answer document with its rule values.
    return { query: zvAccount() + "&htmlid=100&action=save&questionguid=" + encodeURIComponent(question.guid),
             body: "norvelcontent=" + zvToBase64(typed) + "&tzvaamrulexml=" + rules, given: true,
             at: new Date().getTime(), text: typed };
}

// ---- questions ---------------------------------------------------------------
function zvOptions(question) {
    try {
        return JSON.parse("[" + (question.optionlist || "") + "]");
    } catch (e) {
        return [];
    }
}

// A choice answer in the letters shown: each option id of the answer
// (ids joined by ",", any case) as the letter of its place on the page.
function zvShownLetters(options, answer) {
    var ids = (answer || "").toUpperCase().split(",");
    var letters = "";
    for (var i = 0; i < options.length; ++i) {
        if (ids.indexOf(String(options[i].guid).toUpperCase()) >= 0)
            letters += String.fromCharCode(65 + i);
    }
    return letters || answer;
}

// A judgement answer is stored as "T" (right) or "F" (wrong), as its key is.
var zvJudgements = [{ value: "T", text: "正确" }, { value: "F", text: "错误" }];

function zvJudgementText(answer) {
    for (var i = 0; i < zvJudgements.length; ++i) {
        if (zvJudgements[i].value === String(answer).toUpperCase())
            return zvJudgements[i].text;
    }
    return answer;
}

function zvChoiceInputs(box, question, type) {
    var guid = question.guid;
    var saved = (question.answer || "").toUpperCase().split(",");
    var choices = [];
    if (type === 3) {
        choices = zvJudgements;
    } else {
        // The value stored is the option's id; the letter shown its place.
        var options = zvOptions(question);
        for (var i = 0; i < options.length; ++i)
            choices.push({ value: String(options[i].guid), shown: String.fromCharCode(65 + i), text: options[i].content,
                           html: true });
    }
    var list = zvElement("ul", "options");
    var inputs = [];
    for (var c = 0; c < choices.length; ++c) {
        var item = zvElement("li");
        var label = zvElement("label");
        var input = document.createElement("input");
        input.type = type === 2 ? "checkbox" : "radio";
        input.name = "q-" + guid;
        input.value = choices[c].value;
        input.checked = saved.indexOf(choices[c].value.toUpperCase()) >= 0;
        input.disabled = zvPaper.readonly;
        inputs.push(input);
        label.appendChild(input);
        var text = zvElement("span", "option");
        if (choices[c].html)
            text.innerHTML = choices[c].shown + ". " + choices[c].text;
        else
            text.textContent = choices[c].text;
        label.appendChild(text);
        item.appendChild(label);
        list.appendChild(item);
    }
    box.appendChild(list);
    var save = function () {
        var answer = [];
        for (var k = 0; k < inputs.length; ++k) {
            if (inputs[k].checked)
                answer.push(inputs[k].value);
        }
        zvSaveChoice(guid, answer.join(","));
    };
    for (var n = 0; n < inputs.length; ++n)
        inputs[n].onclick = save;
}

function zvTypingInput(box, question) {
    var entry = { guid: question.guid, target: "", rules: null, input: document.createElement("textarea") };
    var sample = zvElement("p", "typingtext", "正在读取录入内容……");
    box.appendChild(sample);
    entry.input.rows = 5;
    entry.input.disabled = true;
    entry.input.id = "typing-" + question.guid;
    box.appendChild(entry.input);
    zvGet("getdata.ashx", "action=aammaterialxml&questionguid=" + encodeURIComponent(question.guid), function (reply) {
        if (reply.indexOf("OK+") !== 0) {
            sample.textContent = zvMessage(reply);
            return;
        }
        var rules = new DOMParser().parseFromString(zvFromBase64(reply.substring(3)), "text/xml");
        var parameter = rules.getElementsByTagName("parameter")[0];
        entry.rules = rules;
        entry.target = parameter ? parameter.textContent : "";
        sample.textContent = entry.target;
        entry.input.disabled = zvPaper.readonly;
        // Once the hand-in has begun or the exam has ended, nothing typed is
        // an answer. Each change is kept with its moment; the save goes
        // once the typing pauses.
        var later = function () {
            if (zvPaper.handingIn || zvPaper.ended)
                return;
            zvTypingGiven(entry);
            window.clearTimeout(zvPaper.typingTimers[entry.guid]);
            zvPaper.typingPending[entry.guid] = entry;
            zvPaper.typingTimers[entry.guid] = window.setTimeout(function () { zvSaveTyping(entry); }, 800);
        };
        entry.input.oninput = later;
        entry.input.onkeyup = later;
        entry.input.onchange = function () {
            if (!zvPaper.handingIn && !zvPaper.ended)
                zvSaveTyping(entry);
        };
    });
    // What was typed before (a reload keeps it).
    zvGet("getdata.ashx", "action=histroydoc&questionguid=" + encodeURIComponent(question.guid), function (reply) {
        if (reply && reply.indexOf("ERR") !== 0 && !entry.input.value)
            entry.input.value = zvFromBase64(reply);
    });
}

function zvQuestion(question, number) {
    var type = parseInt(question.interactionType, 10) || 0;
    var box = zvElement("div", "question");
    box.id = "question-" + question.guid;
    var head = zvElement("div", "qhead");
    head.appendChild(zvElement("span", "qnumber", number + "."));
    head.appendChild(zvElement("span", "qtype", zvTypeNames[type] || "操作题"));
    head.appendChild(zvElement("span", "qscore", "（" + question.score + "分）"));
    var mark = zvElement("span", "saved", "");
    mark.id = "saved-" + question.guid;
    zvPaper.numbers[question.guid] = number;
    zvPaper.stored[question.guid] = zvAnswered(question);
    head.appendChild(mark);
    box.appendChild(head);
    var content = zvElement("div", "qcontent");
    content.innerHTML = question.content || "";
    box.appendChild(content);
    if (type >= 1 && type <= 3) {
        zvChoiceInputs(box, question, type);
        if (zvPaper.readonly && question.title !== undefined) {
            var shown = type === 3 ? zvJudgementText
                                   : function (answer) { return zvShownLetters(zvOptions(question), answer); };
            box.appendChild(zvElement("p", "key", "参考答案：" + shown(question.title) + "　你的答案：" +
                                                      (question.answer ? shown(question.answer) : "未作答")));
        }
    } else if (type === 25) {
        zvTypingInput(box, question);
    } else if ((type === zvLabType || type === zvOralType) && zvClient() && !zvPaper.readonly) {
        if (zvAnswered(question))
            mark.textContent = "已作答";
        var item = zvElement("button", "operation", type === zvOralType ? "开始朗读" : "开始实验");
        item.id = "operate-" + question.guid;
        item.onclick = function () { zvStartItem(question); };
        box.appendChild(item);
    } else if (zvClient() && zvClient().editOperation && !zvPaper.readonly) {
        if (question.answer && question.answer !== "0")
            mark.textContent = "已作答"; // the server holds an answer document
        var start = zvElement("button", "operation", "开始作答");
        start.id = "operate-" + question.guid;
        start.onclick = function () { zvStartOperation(question); };
        box.appendChild(start);
    } else {
        box.appendChild(zvElement("p", "operation", "本题为操作题，请在考试客户端中作答。"));
    }
    return box;
}

function zvShowPaper(data) {
    zvPaper.userinfo = data.userinfo || {};
    zvPaper.readonly = parseInt(zvPaper.userinfo.dbstate, 10) >= 2;
    var title = zvPaper.userinfo.htmltitle || "信息技术考试";
    document.title = title;
    zvShow("examtitle", title);
    zvShow("papertitle", data.pt && data.pt.title ? data.pt.title : "");
    zvShow("candidate", (zvPaper.userinfo.usercode || "") + "　" + (zvPaper.userinfo.name || ""));
    var list = document.getElementById("questions");
    var questions = data.questionlist || [];
    for (var i = 0; i < questions.length; ++i)
        list.appendChild(zvQuestion(questions[i], i + 1));
    if (zvPaper.readonly) {
        document.getElementById("commitbar").style.display = "none";
        zvShow("timemsg", "试卷已提交");
    } else {
        zvLoadTime();
    }
}

function zvLoadPaper() {
    zvGet("getpaperdata.ashx", "", function (reply) {
        var doc = null;
        try {
            doc = JSON.parse(reply);
        } catch (e) {
            doc = null;
        }
        if (!doc || String(doc.result) !== "true" || typeof doc.data !== "object") {
            zvShow("papermsg", doc && typeof doc.data === "string" ? doc.data : zvMessage(reply));
            return;
        }
        zvShowPaper(doc.data);
    });
}

// ---- hand-in -----------------------------------------------------------------
// Called by the page's button after a confirmation, and by the exam client
// when the time is up. The failed saves are sent again first; answers still
// not stored are named: the candidate hands in without them only when
// confirming so (the time up hands in at once), and the score page names them.
function commit(kind) {
    if (zvPaper.handingIn || zvPaper.readonly)
        return;
    zvPaper.handingIn = true;
    document.getElementById("commitbutton").disabled = true;
    zvShow("commitmsg", "正在交卷……");
    // What was typed before the hand-in is an answer given: it is saved first.
    for (var guid in zvPaper.typingPending) {
        if (zvPaper.typingPending.hasOwnProperty(guid))
            zvSaveTyping(zvPaper.typingPending[guid]);
    }
    zvResendUnsaved();
    zvAfterSaves(function () {
        var unsaved = zvUnsaved();
        if (unsaved.numbers && !kind && !window.confirm(zvUnsavedQuestion(unsaved))) {
            zvPaper.handingIn = false;
            document.getElementById("commitbutton").disabled = false;
            zvShow("commitmsg", "第" + unsaved.numbers + "题的答案未能保存：" + unsaved.reason);
            return;
        }
        zvHandIn(kind, unsaved);
    });
}

// The score page names the questions whose last answers are not stored.
function zvHandIn(kind, unsaved) {
    zvGet("commitpaper.ashx", "kind=" + (kind || 0), function (reply) {
        var doc = zvResult(reply);
        if (doc && doc.result === true) {
            window.clearInterval(zvPaper.ticking);
            var client = zvClient();
            if (client && client.submitSuccess)
                client.submitSuccess();
            window.location.href = "/student/score.html?" + zvAccount() + "&showscore=" + encodeURIComponent(doc.data.msg) +
                                   (unsaved.lost ? "&unsaved=" + encodeURIComponent(unsaved.lost) : "") +
                                   (unsaved.kept ? "&unsavedkept=" + encodeURIComponent(unsaved.kept) : "");
            return;
        }
        zvPaper.handingIn = false;
        document.getElementById("commitbutton").disabled = zvPaper.ended;
        zvShow("commitmsg", doc ? doc.data.msg : zvMessage(reply));
        // The end's hand-in is tried again until it lands.
        if (kind)
            window.setTimeout(function () { commit(kind); }, 3000);
    });
}

function zvConfirmCommit() {
    var text = zvPaper.saving > 0 ? "还有答案正在保存，确定要交卷吗？" : "交卷后不能再作答，确定要交卷吗？";
    if (window.confirm(text))
        commit(0);
}

window.onload = zvLoadPaper;
