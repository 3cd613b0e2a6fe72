// Sends the account to loginuser.ashx in the address's query, where the
// server reads it; "+OK<path>" opens that page, which asks for the account
// again (every page of the server checks it).
function zvLogin() {
    var code = document.getElementById("usercode").value;
    var pass = document.getElementById("userpasswd").value;
    var query = "usercode=" + encodeURIComponent(code) + "&userpasswd=" + encodeURIComponent(pass);
    zvShow("loginmsg", "");
    zvPost("/loginuser.ashx?" + query, null, function (reply) {
        if (reply.indexOf("+OK") === 0)
            window.location.href = reply.substring(3) + "?" + query;
        else
            zvShow("loginmsg", reply.indexOf("ERR") === 0 ? reply.substring(3) : reply);
    });
    return false;
}
