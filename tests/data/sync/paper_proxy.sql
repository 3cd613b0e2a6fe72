-- proxy.db of the paper text test: the candidate and the full marks of the
-- paper's questions (one question of the answer database is not here).
insert into Examination_Student(Examination_Student_guid,Examination_Student_code,Examination_Student_score,
  Examination_Student_startTime,Examination_Student_submitTime,Examination_Student_addTime,
  Examination_Student_switcher,Examination_Student_switcherTime,Examination_Student_isCheated,
  Examination_Student_force,Examination_Student_electiveid,Examination_Student_dbstate) values
 ('C0FFEE00-1111-4222-8333-444455556666','20260001',87.5,'2026-06-20 09:00:00','2026-06-20 09:45:30',120,1,
  '2026-06-20 09:10:00',0,0,'100',3);
insert into Zizezizidi_AssessmentItem(Zizezizidi_AssessmentItem_guid,Zizezizidi_AssessmentItem_interactionType,
  Zizezizidi_AssessmentItem_score) values
 ('A1B2C3D4-0000-0000-0000-00000000000A',1,2),
 ('A1B2C3D4-0000-0000-0000-00000000000B',1,2),
 ('A1B2C3D4-0000-0000-0000-00000000000C',2,3),
 ('A1B2C3D4-0000-0000-0000-00000000000D',3,1),
 ('A1B2C3D4-0000-0000-0000-00000000000E',5,10);
