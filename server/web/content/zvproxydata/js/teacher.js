// The proctor's page asks the server for the room state.
function zvRefreshState() {
    zvPost("/teacher/stateindex.ashx", "", function (reply) {
        zvShow("teachermsg", reply.indexOf("ERR") === 0 ? reply.substring(3) : "");
    });
}
