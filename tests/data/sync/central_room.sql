-- The demo school of the central stand-in as a room holds it after its
-- base data: school 100001, room 301 (sign ROOM-301), batches 第一场 (1),
-- 第二场 (2) and 重考 (99), none active; the three candidates of 第一场;
-- the exam-control settings row.
insert into Examination_School(Examination_School_guid,Examination_School_schoolCode,Examination_School_schoolName)
 values ('5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10','100001','示范实验中学');
insert into Examination_MachineRoom(Examination_MachineRoom_guid,Examination_MachineRoom_sign,
  Examination_MachineRoom_roomName,Examination_MachineRoom_machineCount)
 values ('C4D2A1E0-1111-4A22-8B33-0C44D55E6F01','ROOM-301','301机房',40);
insert into Examination_ExamBatch(Examination_ExamBatch_guid,Examination_ExamBatch_number,Examination_ExamBatch_name,
  Examination_ExamBatch_startTime,Examination_ExamBatch_endTime,Examination_ExamBatch_minute,
  Examination_ExamBatch_activate,Examination_ExamBatch_dbstate) values
 ('B7E1C2D3-2222-4B33-9C44-1D55E66F7A02',1,'第一场','2026-03-01 09:00:00','2026-03-01 10:30:00',60,0,0),
 ('B7E1C2D3-2222-4B33-9C44-1D55E66F7A03',2,'第二场','2026-03-01 13:00:00','2026-03-01 14:30:00',60,0,0),
 ('B7E1C2D3-2222-4B33-9C44-1D55E66F7A09',99,'重考','2026-03-02 09:00:00','2026-03-02 10:30:00',60,0,0);
insert into Examination_Student(Examination_Student_guid,Examination_Student_code,Examination_Student_pass,
  Examination_Student_name,Examination_Student_sex,Examination_Student_dbstate,Examination_Student_examBatchGuid) values
 ('A1000001-3333-4C44-8D55-2E66F77A8B01','20260001','123456','王小明',1,0,'B7E1C2D3-2222-4B33-9C44-1D55E66F7A02'),
 ('A1000002-3333-4C44-8D55-2E66F77A8B02','20260002','234567','李华',2,0,'B7E1C2D3-2222-4B33-9C44-1D55E66F7A02'),
 ('A1000003-3333-4C44-8D55-2E66F77A8B03','20260003','345678','O''Neil 张',1,0,'B7E1C2D3-2222-4B33-9C44-1D55E66F7A02');
insert into Examination_examrtactics(examstate,paperinfo,examneedsknowtics) values
 ('<examstate><examtime>60</examtime><commitleasttime>20</commitleasttime></examstate>','{}','请独立完成。');
