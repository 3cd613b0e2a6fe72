-- The room of the summary tests: school S100 (the account), one machine
-- room, batch b1 (number 1) and b2 (number 2) both active, b3 not active;
-- candidates in b1, b2 and b3, one of b3 still in the exam (dbstate 1).
insert into Examination_School(Examination_School_guid,Examination_School_schoolCode,Examination_School_schoolName)
 values ('5c000000-0000-0000-0000-000000000001','S100','第一中学');
insert into Examination_MachineRoom(Examination_MachineRoom_guid,Examination_MachineRoom_roomName,
  Examination_MachineRoom_machineCount) values ('R0000000-0000-0000-0000-000000000001','301机房',40);
insert into Examination_ExamBatch(Examination_ExamBatch_guid,Examination_ExamBatch_number,Examination_ExamBatch_name,
  Examination_ExamBatch_startTime,Examination_ExamBatch_endTime,Examination_ExamBatch_minute,
  Examination_ExamBatch_activate,Examination_ExamBatch_assessmentguid) values
 ('b2000000-0000-0000-0000-000000000002',2,'第二场','2026-06-20 10:00:00','2026-06-20 11:00:00',60,1,'p2'),
 ('b1000000-0000-0000-0000-000000000001',1,'第一场','2026-06-20 08:00:00','2026-06-20 09:30:00',90,1,'p1'),
 ('b3000000-0000-0000-0000-000000000003',3,'第三场','2026-06-20 14:00:00','2026-06-20 15:00:00',60,0,'p3');
insert into Examination_Student(Examination_Student_guid,Examination_Student_code,Examination_Student_pass,
  Examination_Student_name,Examination_Student_sex,Examination_Student_dbstate,Examination_Student_examBatchGuid) values
 ('a0000000-0000-0000-0000-000000000001','s1','PassWord','张三',0,0,'b1000000-0000-0000-0000-000000000001'),
 ('a0000000-0000-0000-0000-000000000002','s2','pw2','李四',1,2,'b1000000-0000-0000-0000-000000000001'),
 ('a0000000-0000-0000-0000-000000000003','S3','pw3','王五',0,0,'b2000000-0000-0000-0000-000000000002'),
 ('a0000000-0000-0000-0000-000000000004','s4','pw4','赵六',1,1,'b3000000-0000-0000-0000-000000000003'),
 ('a0000000-0000-0000-0000-000000000005','s5','pw5','孙七',0,0,'b3000000-0000-0000-0000-000000000003');
insert into Examination_examrtactics(examstate,paperinfo,examneedsknowtics) values
 ('<examstate><examtime>90</examtime><commitleasttime>30</commitleasttime></examstate>','{}','请独立完成。');
