-- The room of the teacher and standby tests: the central stand-in's demo
-- school, room and first batch (so the stand-in takes its records), a
-- second batch without students, and three candidates: 20260001 in the
-- exam on 127.0.0.1 having used 600 s, 20260002 in the exam with no
-- machine, 20260003 with its paper uploaded.
insert into Examination_School(Examination_School_guid,Examination_School_schoolCode,Examination_School_schoolName) values
 ('5E0B6A52-3C1D-4F7A-9B21-6C0D2E4F8A10','100001','示范实验中学');
insert into Examination_MachineRoom(Examination_MachineRoom_guid,Examination_MachineRoom_roomName,Examination_MachineRoom_machineCount) values
 ('C4D2A1E0-1111-4A22-8B33-0C44D55E6F01','301机房',40);
insert into Examination_ExamBatch(Examination_ExamBatch_guid,Examination_ExamBatch_number,Examination_ExamBatch_name,Examination_ExamBatch_activate,Examination_ExamBatch_dbstate,Examination_ExamBatch_stucount) values
 ('B7E1C2D3-2222-4B33-9C44-1D55E66F7A02',1,'第一场',0,0,3),
 ('B7E1C2D3-2222-4B33-9C44-1D55E66F7A03',2,'第二场',0,0,0);
insert into Examination_Student(Examination_Student_guid,Examination_Student_code,Examination_Student_pass,Examination_Student_name,Examination_Student_sex,Examination_Student_dbstate,Examination_Student_loginip,Examination_Student_remainstime,Examination_Student_examBatchGuid) values
 ('A1000001-3333-4C44-8D55-2E66F77A8B01','20260001','123456','王小明',1,1,'127.0.0.1',600,'B7E1C2D3-2222-4B33-9C44-1D55E66F7A02'),
 ('A1000002-3333-4C44-8D55-2E66F77A8B02','20260002','234567','李华',2,1,'',0,'B7E1C2D3-2222-4B33-9C44-1D55E66F7A02'),
 ('A1000003-3333-4C44-8D55-2E66F77A8B03','20260003','345678','O''Neil 张',1,4,'',0,'B7E1C2D3-2222-4B33-9C44-1D55E66F7A02');
