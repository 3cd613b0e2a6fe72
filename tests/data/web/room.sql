-- The fixture room: students s1 (free machine), s2 (bound to another
-- machine), s3 (handed in), s4 (bound to 127.0.0.10), S5 (code stored in
-- capitals) and s6 (no answer database yet).
insert into Examination_Student(Examination_Student_guid,Examination_Student_code,Examination_Student_pass,Examination_Student_name,Examination_Student_sex,Examination_Student_dbstate,Examination_Student_loginip,Examination_Student_electiveid,Examination_Student_remainstime) values
 ('a1a1a1a1-0000-0000-0000-000000000001','s1','Secret','张三',0,1,'','100',0),
 ('a1a1a1a1-0000-0000-0000-000000000002','s2','pw2','李四',1,1,'10.0.0.5','100',0),
 ('a1a1a1a1-0000-0000-0000-000000000003','s3','pw3','王五',0,2,'','100',0),
 ('a1a1a1a1-0000-0000-0000-000000000004','s4','pw4','赵六',1,1,'127.0.0.10','100',0),
 ('a1a1a1a1-0000-0000-0000-000000000005','S5','pw5','孙七',0,1,'','Excel',0),
 ('a1a1a1a1-0000-0000-0000-000000000006','s6','pw6','周八',0,1,'','100',0);
