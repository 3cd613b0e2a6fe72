// The proctor's page: the room's state, its exam batches, its candidates
// with their states, commands for one candidate and the room record. Every
// request is a POST to a teacher endpoint carrying the account the page was
// opened with (the server reads the body from "usercode=" on).
var zvAccount = { code: "", pass: "" };
var zvPage = 1;
var zvPages = 1;
var zvPendingAction = null;

var zvStateNames = ["未考", "在考", "已交卷", "成绩已上传", "答卷已上传", "正在交卷"];

function zvQueryValue(name) {
    var pairs = window.location.search.substring(1).split("&");
    for (var i = 0; i < pairs.length; i++) {
        var eq = pairs[i].indexOf("=");
        if (eq > 0 && pairs[i].substring(0, eq) === name)
            return decodeURIComponent(pairs[i].substring(eq + 1));
    }
    return "";
}

// body: the endpoint's parameters as "a=1&b=2" (values already encoded).
function zvTeacherPost(endpoint, body, done) {
    var text = "usercode=" + zvAccount.code + "&userpasswd=" + encodeURIComponent(zvAccount.pass);
    if (body)
        text += "&" + body;
    zvPost("/teacher/" + endpoint, text, function (reply) {
        var parsed = null;
        try {
            parsed = JSON.parse(reply);
        } catch (e) {
            parsed = null;
        }
        done(parsed, reply);
    });
}

function zvMessage(text) {
    zvShow("teachermsg", text);
}

function zvReplyMessage(parsed, reply) {
    if (parsed && parsed.data && parsed.data.msg !== undefined)
        return parsed.data.msg;
    return reply.indexOf("ERR") === 0 ? reply.substring(3) : reply;
}

// A list's reply (batches, candidates, the room record): true when it was
// read. A list that failed says so in its own message line and is no empty
// list; it is read again with the room's state until it reads (the record
// form only when the teacher reads it again).
var zvUnread = {};

function zvListRead(name, parsed, reply) {
    var read = parsed !== null && parsed.result === true && parsed.data !== undefined;
    zvUnread[name] = !read;
    zvShow(name + "msg", read ? "" : zvReplyMessage(parsed, reply));
    return read;
}

function zvRefresh() {
    zvRefreshState();
    if (zvUnread.batch)
        zvLoadBatches();
    if (zvUnread.student)
        zvLoadStudents();
}

function zvElement(tag, text) {
    var node = document.createElement(tag);
    if (text !== undefined)
        node.textContent = text;
    return node;
}

function zvButton(label, name, handler) {
    var button = zvElement("button", label);
    button.type = "button";
    button.setAttribute("name", name);
    button.onclick = handler;
    return button;
}

// An in-page confirmation (no dialog box): action runs on 确定.
function zvConfirm(text, action) {
    zvPendingAction = action;
    zvShow("confirmtext", text);
    document.getElementById("confirmbar").style.display = "block";
}

function zvConfirmDone(ok) {
    var action = zvPendingAction;
    zvPendingAction = null;
    document.getElementById("confirmbar").style.display = "none";
    if (ok && action)
        action();
}

function zvRefreshState() {
    zvTeacherPost("stateindex.ashx", "", function (parsed) {
        if (!parsed || !parsed.data)
            return;
        zvShow("servertime", parsed.data.servertime);
        zvShow("machinename", parsed.data.machinename);
        zvShow("localip", parsed.data.localip);
        zvShow("backstate", parsed.data.prosystate === "1" ? "已连接 " + parsed.data.backip : "未连接");
    });
}

function zvLoadUser() {
    zvTeacherPost("getUserInfo.ashx", "", function (parsed) {
        if (!parsed || !parsed.data)
            return;
        document.title = parsed.data.title + " 监考管理";
        zvShow("pagetitle", parsed.data.title + " 监考管理");
    });
}

function zvBatchState(row) {
    if (row.examstate === 1 || row.examstate === 3)
        return "进行中";
    if (row.examstate === 2)
        return "已结束";
    return "未开始";
}

function zvLoadBatches() {
    zvTeacherPost("pagedata.ashx", "htmlid=2&page=1", function (parsed, reply) {
        var rows = document.getElementById("batchrows");
        var select = document.getElementById("recordbatch");
        rows.innerHTML = "";
        select.innerHTML = "";
        if (!zvListRead("batch", parsed, reply))
            return;
        for (var i = 0; i < parsed.data.length; i++) {
            var batch = parsed.data[i];
            var tr = document.createElement("tr");
            tr.appendChild(zvElement("td", batch.number));
            tr.appendChild(zvElement("td", batch.name));
            tr.appendChild(zvElement("td", batch.examcount));
            tr.appendChild(zvElement("td", zvBatchState(batch)));
            var cell = zvElement("td");
            if (batch.examstate === 0)
                cell.appendChild(zvButton("开始", "startbatch", zvStartBatch(batch.guid)));
            cell.appendChild(zvButton("打印成绩表", "printscore", zvPrintScores(batch.guid)));
            tr.appendChild(cell);
            rows.appendChild(tr);
            var option = zvElement("option", batch.name);
            option.value = batch.guid;
            select.appendChild(option);
        }
    });
}

function zvStartBatch(guid) {
    return function () {
        zvTeacherPost("editbatch.ashx", "batchtype=1&BatchGuid=" + guid, function (parsed, reply) {
            zvMessage(parsed && parsed.result ? "场次已开始" : zvReplyMessage(parsed, reply));
            zvLoadBatches();
        });
    };
}

// The batch's score sheet, made by the server from its own data and put on
// its desktop.
function zvPrintScores(guid) {
    return function () {
        zvTeacherPost("printbatchscore.ashx", "BatchGuid=" + guid, function (parsed, reply) {
            zvMessage(parsed && parsed.result ? "成绩确认表已放到桌面" : zvReplyMessage(parsed, reply));
        });
    };
}

function zvEndBatch() {
    zvConfirm("确定结束正在进行的场次？", function () {
        zvTeacherPost("editbatch.ashx", "batchtype=2", function (parsed, reply) {
            zvMessage(parsed && parsed.result ? "场次已结束" : zvReplyMessage(parsed, reply));
            zvLoadBatches();
        });
    });
}

// ftype: 1 machine change, 2 forced hand-in, 3 cheating mark, 4 extra time.
function zvCommand(code, ftype, mes) {
    var body = "ftype=" + ftype + "&stucodeid=" + code;
    if (mes !== undefined)
        body += "&mes=" + mes;
    zvTeacherPost("changestustate.ashx", body, function (parsed, reply) {
        zvMessage(code + " " + zvReplyMessage(parsed, reply));
        zvLoadStudents();
    });
}

function zvAddTime(code) {
    return function () {
        var minutes = parseInt(document.getElementById("minutes-" + code).value, 10);
        if (!(minutes > 0)) {
            zvMessage("请输入加时分钟数");
            return;
        }
        zvCommand(code, 4, minutes * 60);
    };
}

function zvReexam(code) {
    return function () {
        zvTeacherPost("restuExam.ashx", "stucodeid=" + code, function (parsed, reply) {
            zvMessage(code + " " + zvReplyMessage(parsed, reply));
            zvLoadStudents();
        });
    };
}

function zvRescore(code) {
    return function () {
        zvTeacherPost("rescore.ashx", "stucodeid=" + code, function (parsed, reply) {
            zvMessage(code + " " + zvReplyMessage(parsed, reply));
            zvLoadStudents();
        });
    };
}

function zvStudentRow(student) {
    var code = student.code;
    var tr = document.createElement("tr");
    tr.id = "student-" + code;
    tr.appendChild(zvElement("td", code));
    tr.appendChild(zvElement("td", student.name));
    var state = zvStateNames[student.state] || String(student.state);
    if (student.reExam === 1)
        state += "（重考）";
    if (student.notscorable)
        state += "（无法评分：" + student.notscorable + "）";
    var stateCell = zvElement("td", state);
    stateCell.className = "state";
    tr.appendChild(stateCell);
    // Shown once summed; nothing before.
    var scoreCell = zvElement("td", student.score !== undefined ? student.score : "");
    scoreCell.className = "score";
    tr.appendChild(scoreCell);
    var cell = zvElement("td");
    cell.appendChild(zvButton("换机", "machine", function () { zvCommand(code, 1); }));
    var minutes = zvElement("input");
    minutes.id = "minutes-" + code;
    minutes.className = "minutes";
    minutes.value = "5";
    cell.appendChild(minutes);
    cell.appendChild(zvButton("加时(分)", "addtime", zvAddTime(code)));
    cell.appendChild(zvButton("强制交卷", "handin", function () {
        zvConfirm("确定让 " + code + " 交卷？", function () { zvCommand(code, 2); });
    }));
    cell.appendChild(zvButton("作弊", "cheat", function () {
        zvConfirm("确定标记 " + code + " 作弊？", function () { zvCommand(code, 3); });
    }));
    if (student.state === 4)
        cell.appendChild(zvButton("重考", "reexam", zvReexam(code)));
    if (student.notscorable)
        cell.appendChild(zvButton("重新评分", "rescore", zvRescore(code)));
    tr.appendChild(cell);
    return tr;
}

function zvLoadStudents() {
    var search = encodeURIComponent(document.getElementById("searchcode").value);
    var state = document.getElementById("searchstate").value;
    var body = "htmlid=3&page=" + zvPage + "&state=" + state + "&batchquery=1";
    if (search)
        body += "&code=" + search;
    zvTeacherPost("pagedata.ashx", body, function (parsed, reply) {
        var rows = document.getElementById("studentrows");
        rows.innerHTML = "";
        if (!zvListRead("student", parsed, reply)) {
            zvShow("pageinfo", ""); // no count beside a list that was not read
            return;
        }
        for (var i = 0; i < parsed.data.length; i++)
            rows.appendChild(zvStudentRow(parsed.data[i]));
        zvPages = Math.max(1, Math.ceil(parsed.totalItems / 10));
        zvShow("pageinfo", zvPage + " / " + zvPages + "（共 " + parsed.totalItems + " 人）");
    });
}

function zvTurnPage(step) {
    var next = zvPage + step;
    if (next < 1 || next > zvPages)
        return;
    zvPage = next;
    zvLoadStudents();
}

function zvLoadRecord() {
    var batch = document.getElementById("recordbatch").value;
    if (!batch)
        return;
    zvTeacherPost("editrecord.ashx", "recordtype=1&BatchGuid=" + batch, function (parsed, reply) {
        var record = zvListRead("record", parsed, reply) ? parsed.data.record : null;
        document.getElementById("recordguid").value = record && record.guid ? record.guid : "";
        document.getElementById("proctors").value = record && record.proctorNames ? record.proctorNames : "";
        document.getElementById("recordcontent").value = record && record.content ? record.content : "";
    });
}

function zvSaveRecord() {
    var batch = document.getElementById("recordbatch").value;
    if (!batch) {
        zvMessage("请选择场次");
        return;
    }
    var body = "recordtype=2&BatchGuid=" + batch + "&guid=" + document.getElementById("recordguid").value
        + "&proctorNames=" + encodeURIComponent(document.getElementById("proctors").value)
        + "&content=" + encodeURIComponent(document.getElementById("recordcontent").value);
    zvTeacherPost("editrecord.ashx", body, function (parsed, reply) {
        // Whether the record was kept and taken, and beside it why the page
        // is not on the desktop.
        var unprinted = parsed && parsed.data && parsed.data.printmsg ? parsed.data.printmsg : "";
        if (parsed && parsed.result)
            zvMessage("考场记录已保存，" + (unprinted || "打印页已放到桌面"));
        else
            zvMessage(zvReplyMessage(parsed, reply) + (unprinted ? " " + unprinted : ""));
        if (parsed && parsed.result)
            zvLoadRecord();
    });
}

function zvTeacherStart() {
    zvAccount.code = zvQueryValue("usercode");
    zvAccount.pass = zvQueryValue("userpasswd");
    document.getElementById("confirmok").onclick = function () { zvConfirmDone(true); };
    document.getElementById("confirmcancel").onclick = function () { zvConfirmDone(false); };
    document.getElementById("endbatch").onclick = zvEndBatch;
    document.getElementById("searchbutton").onclick = function () { zvPage = 1; zvLoadStudents(); };
    document.getElementById("prevpage").onclick = function () { zvTurnPage(-1); };
    document.getElementById("nextpage").onclick = function () { zvTurnPage(1); };
    document.getElementById("recordload").onclick = zvLoadRecord;
    document.getElementById("recordsave").onclick = zvSaveRecord;
    zvLoadUser();
    zvRefreshState();
    zvLoadBatches();
    zvLoadStudents();
    window.setInterval(zvRefresh, 5000);
}
