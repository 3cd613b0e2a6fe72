// The room set-up pages: the calls into the program's page object zvplus
// and the checks before them.

// A small stand-in for the three forms the program evaluates:
// $('#id').html(), $('#id').html(text) and $('#id').css(name, value).
function $(selector) {
    var node = document.getElementById(String(selector).replace(/^#/, ""));
    return {
        html: function (text) {
            if (text === undefined)
                return node ? node.innerHTML : "";
            if (node)
                node.innerHTML = text;
            return this;
        },
        css: function (name, value) {
            if (node)
                node.style[name] = value;
            return this;
        }
    };
}

var tipTimer = null;
// An error tip shown for 3 seconds.
function errormsg(text) {
    var tip = document.getElementById("errortip");
    if (!tip)
        return;
    tip.textContent = text;
    tip.style.display = "block";
    if (tipTimer)
        clearTimeout(tipTimer);
    tipTimer = setTimeout(function () {
        tip.style.display = "none";
        tip.textContent = "";
        tipTimer = null;
    }, 3000);
}

function field(id) {
    return document.getElementById(id);
}

// An address of at least three parts separated by ".".
function dottedAddress(text) {
    return text.split(".").length >= 3;
}

// Step 1: 下一步 with the chosen data source (0 online, 1 offline).
function step1Next() {
    var state = field("offline").checked ? 1 : 0;
    zvplus.nextsetp(state);
    return false;
}

// Step 2: 下一步 logs in to the central service.
function step2Next() {
    var button = field("nextstep");
    if (button.textContent === "正在登录")
        return false;
    var account = field("usercode").value;
    var password = field("userpasswd").value;
    var address = field("testcenterIP").value;
    if (account === "") {
        field("usercode").focus();
        return false;
    }
    if (!dottedAddress(address)) {
        errormsg("请输入正确的考务中心地址。");
        return false;
    }
    if (address.length < 7) {
        field("testcenterIP").focus();
        return false;
    }
    button.textContent = "正在登录";
    var result = zvplus.loginServer(account, password, address);
    if (result === "ERR") {
        button.textContent = "下一步";
        return false;
    }
    window.location.href = result;
    return false;
}

// Step 3: the lists as soon as the page has loaded.
function step3Load() {
    zvplus.setIpList();
    field("roomlist").focus();
}

// Step 3: 完成 saves the room.
function step3End() {
    var room = field("roomlist");
    var address = field("IpList");
    if (room.selectedIndex < 0 || room.value === "请选择") {
        room.focus();
        return false;
    }
    if (address.selectedIndex < 0 || address.value === "请选择") {
        address.focus();
        return false;
    }
    var manager = field("manageIp").value.replace(/^\s+|\s+$/g, "");
    if (field("mIpLabel").style.display !== "none") {
        if (field("manageIp").value.length < 7) {
            field("manageIp").focus();
            return false;
        }
        if (!dottedAddress(field("manageIp").value)) {
            errormsg("管理机IP输入错误。");
            return false;
        }
    }
    zvplus.saveData(room.value, address.value, manager);
    return false;
}
